#pragma once

#include "qt/serial_port_enumerator.h"

namespace korvo {

// The COM ports Windows lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, in
// numeric order (COM2 before COM10), described by the device manager's name
// ("USB Serial Port (COM3)", SetupAPI) or, without one, the driver's device.
class WinSerialPortEnumerator : public SerialPortEnumerator {
public:
    std::vector<SerialPortEntry> ports() const override;
};

} // namespace korvo
