/*
 * Parses a comma-separated text such as "9600,n,8,1" into baud rate, parity, data bits and stop
 * bits, and accepts it only when the values lie in the supported ranges.
 */
#include "platform/serial_port.h"

#include <cctype>
#include <sstream>

namespace korvo {

bool parseLineSettings(const std::string& text, LineSettings& out)
{
    std::stringstream stream(text);
    std::string baud, parity, dataBits, stopBits;
    if (!std::getline(stream, baud, ',') || !std::getline(stream, parity, ',') ||
        !std::getline(stream, dataBits, ',') || !std::getline(stream, stopBits, ','))
        return false;
    try {
        // std::stoi throws on text without a number and on overflow. Fields already assigned keep
        // their new values then, so out counts only after a true result.
        out.baud = std::stoi(baud);
        out.dataBits = std::stoi(dataBits);
        out.stopBits = std::stoi(stopBits);
    } catch (...) {
        return false;
    }
    // Only the first letter decides, in either case; an empty field becomes '?' and is rejected.
    switch (std::tolower(static_cast<unsigned char>(parity.empty() ? '?' : parity[0]))) {
    case 'n': out.parity = Parity::None; break;
    case 'e': out.parity = Parity::Even; break;
    case 'o': out.parity = Parity::Odd; break;
    default: return false;
    }
    return out.baud > 0 && out.dataBits >= 5 && out.dataBits <= 8 && (out.stopBits == 1 || out.stopBits == 2);
}

} // namespace korvo
