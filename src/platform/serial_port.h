#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvo {

using Bytes = std::vector<std::uint8_t>;

enum class Parity { None, Even, Odd };

struct LineSettings {
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;
};

// Why a port could not be opened, as far as the user can do something about it.
enum class PortOpenErrorKind {
    Other,             // no such port, a bad name, a driver error
    PermissionDenied,  // the user may not open the device
    Busy,              // another program holds the port
};

struct PortOpenError {
    PortOpenErrorKind kind = PortOpenErrorKind::Other;
    std::string description;  // the platform's own text
    // With PermissionDenied: the group whose members may open the device,
    // empty when membership would not help or is unknown.
    std::string deviceGroup;
};

// Parses a settings text such as "115200,n,8,1". Returns false on a malformed text.
bool parseLineSettings(const std::string& text, LineSettings& out);

// The serial line to the LocoNet interface. Everything the core does with the
// port goes through this seam; Qt, the simulator and the tests plug in here.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the port by name (see portNameFor). On failure returns false and
    // describes the error in `error`.
    virtual bool open(const std::string& name, const LineSettings& settings, PortOpenError& error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Where the port leads, for the user's boxes: the device name given to
    // open(), or for a port that reaches LocoNet over the network its host
    // and port ("host:1234") with isNetworkPort() true. Empty when unknown.
    virtual std::string displayName() const { return {}; }
    virtual bool isNetworkPort() const { return false; }

    virtual void setBreak(bool on) = 0;
    virtual bool clearToSend() const = 0;
    virtual void setDtr(bool on) = 0;
    virtual void setRts(bool on) = 0;

    // Writes the bytes unchanged. Returns false when the port refused them.
    virtual bool write(const Bytes& bytes) = 0;
    // Received bytes waiting to be read; also works where no events run.
    virtual std::size_t bytesAvailable() = 0;
    // Reads at most `maxBytes` waiting bytes (all waiting ones when 0).
    virtual Bytes read(std::size_t maxBytes) = 0;
    // Drops bytes written but not yet sent.
    virtual void discardOutput() = 0;

    // Called (from the event pump) when bytes were received, while enabled.
    virtual void setReceiveHandler(std::function<void()> handler) = 0;
    virtual void setReceiveNotification(bool enabled) = 0;

    // What the open port is, as the user named it for messages: the device
    // path, or a network port's address such as "lbserver://host:1234".
    // Empty while closed.
    virtual std::string description() const { return {}; }
    // Called (from the event pump) when a message written earlier is known
    // not to have gone out (a network server reported its failure). A serial
    // line never knows; only its missing echo tells.
    virtual void setTransmitFailureHandler(std::function<void()> /*handler*/) {}
};

} // namespace korvo
