#pragma once

#include "platform/serial_port.h"

#include <functional>
#include <string>

namespace korvo {

// Why a connection to a network server could not be made.
enum class ConnectErrorKind {
    Refused,      // nothing listens on that port
    UnknownHost,  // the name does not resolve
    TimedOut,     // no answer within the limit
    Other,
};

struct ConnectError {
    ConnectErrorKind kind = ConnectErrorKind::Other;
    std::string description;  // the platform's own text
};

// A byte stream to a server on the network (TCP). The network ports of the
// connection layer run on it; Qt, the simulator and the tests plug in here.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Connects to `address` (a numeric IPv4 or IPv6 address: names are the
    // host resolver's) and `port`, giving up after `limitSeconds`. Small
    // writes go out at once (no Nagle delay): LocoNet messages are a few
    // bytes each and wait for their echo.
    virtual bool connect(const std::string& address, int port, double limitSeconds, ConnectError& error) = 0;
    virtual void close() = 0;
    // False also once the server ended the connection.
    virtual bool isOpen() const = 0;

    virtual bool write(const Bytes& bytes) = 0;
    // Received bytes waiting to be read; also works where no events run.
    virtual std::size_t bytesAvailable() = 0;
    // Reads at most `maxBytes` waiting bytes (all waiting ones when 0).
    virtual Bytes read(std::size_t maxBytes) = 0;

    // Called (from the event pump) when bytes were received.
    virtual void setReceiveHandler(std::function<void()> handler) = 0;
};

} // namespace korvo
