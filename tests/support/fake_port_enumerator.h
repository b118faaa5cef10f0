#pragma once

#include "qt/serial_port_enumerator.h"

#include <vector>

namespace korvo::test {

// Offers the ports a test sets instead of the machine's.
class FakePortEnumerator : public SerialPortEnumerator {
public:
    std::vector<SerialPortEntry> ports() const override { return entries; }
    std::vector<SerialPortEntry> entries;
};

} // namespace korvo::test
