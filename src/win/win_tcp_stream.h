#pragma once

#include "platform/byte_stream.h"
#include "platform/host_resolver.h"

#include <functional>
#include <memory>

namespace korvo {

class WinHandleWatcher;

// The system's resolver through Winsock (GetAddrInfoW): the numeric
// addresses of a name, a literal as it is.
bool winResolveHost(const std::string& host, int port, std::vector<std::string>& addresses, ConnectError& error);

// The byte-stream seam on a Winsock TCP socket (TCP_NODELAY). The event pump
// waits on the socket's event (WSAEventSelect) as it does on the COM port;
// received bytes are taken into a buffer there and the receive handler is
// called. A connection the server ends is closed, and the port above it then
// counts as unplugged; what came before the end can still be read.
class WinTcpStream : public ByteStream {
public:
    explicit WinTcpStream(WinHandleWatcher& pump);
    ~WinTcpStream() override;
    WinTcpStream(const WinTcpStream&) = delete;
    WinTcpStream& operator=(const WinTcpStream&) = delete;

    bool connect(const std::string& address, int port, double limitSeconds, ConnectError& error) override;
    void close() override;
    bool isOpen() const override;
    bool write(const Bytes& bytes) override;
    std::size_t bytesAvailable() override;
    Bytes read(std::size_t maxBytes) override;
    void setReceiveHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    struct Socket;
    // Takes what the system holds into the buffer; notices the server's end.
    void collect();
    void onSocketEvent();

    WinHandleWatcher& pump_;
    std::unique_ptr<Socket> socket_;
    Bytes received_;
    std::function<void()> handler_;
    bool inHandler_ = false;
};

} // namespace korvo
