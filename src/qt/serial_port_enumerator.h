#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvo {

// A serial port the system offers, with what it tells about the device.
struct SerialPortEntry {
    std::string path;          // /dev/ttyUSB0; COM3 on Windows
    std::string description;   // FT232R USB UART
    std::string manufacturer;  // FTDI
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
};

// Lists the serial ports; the windows and the command line ask through this,
// so that tests can offer ports of their own.
class SerialPortEnumerator {
public:
    virtual ~SerialPortEnumerator() = default;
    virtual std::vector<SerialPortEntry> ports() const = 0;
};

// The ports Qt finds, ordered by path with numbers in numeric order
// (ttyUSB2 before ttyUSB10).
class QtSerialPortEnumerator : public SerialPortEnumerator {
public:
    std::vector<SerialPortEntry> ports() const override;
};

} // namespace korvo
