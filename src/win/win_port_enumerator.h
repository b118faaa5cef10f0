#pragma once

#include "qt/serial_port_enumerator.h"

namespace korvo {

// The COM ports Windows lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, in
// numeric order (COM2 before COM10), with the driver's device as description.
class WinSerialPortEnumerator : public SerialPortEnumerator {
public:
    std::vector<SerialPortEntry> ports() const override;
};

} // namespace korvo
