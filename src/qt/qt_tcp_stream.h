#pragma once

#include "platform/byte_stream.h"

#include <QTcpSocket>

namespace korvo {

// The byte-stream seam on QTcpSocket. The receive notification comes from
// readyRead through the event loop; a connection the server ends is closed,
// and the port above it then counts as unplugged.
class QtTcpStream : public ByteStream {
public:
    QtTcpStream();
    ~QtTcpStream() override;
    QtTcpStream(const QtTcpStream&) = delete;
    QtTcpStream& operator=(const QtTcpStream&) = delete;

    bool connect(const std::string& address, int port, double limitSeconds, ConnectError& error) override;
    void close() override;
    bool isOpen() const override;
    bool write(const Bytes& bytes) override;
    std::size_t bytesAvailable() override;
    Bytes read(std::size_t maxBytes) override;
    void setReceiveHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    void deliver();

    QTcpSocket socket_;
    std::function<void()> handler_;
    bool inHandler_ = false;
};

} // namespace korvo
