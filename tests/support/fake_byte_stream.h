#pragma once

#include "platform/byte_stream.h"
#include "virtual_time.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvo::test {

// A network connection under the test's control on virtual time: it records
// the addresses it was given, where it connected and what was written, can
// refuse the connection (at every address or at some), hands received bytes
// to the receive handler through the event pump and can be lost as a server
// that goes away.
class FakeByteStream : public ByteStream {
public:
    explicit FakeByteStream(VirtualEventPump& pump) : pump_(pump) {}

    bool connect(const std::string& address, int port, double limitSeconds, ConnectError& error) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool write(const Bytes& bytes) override;
    std::size_t bytesAvailable() override { return input_.size(); }
    Bytes read(std::size_t maxBytes) override;
    void setReceiveHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

    // Bytes from the server, arriving `delay` seconds from now.
    void receive(const Bytes& bytes, double delay = 0.0);
    void receive(const std::string& text, double delay = 0.0) { receive(Bytes(text.begin(), text.end()), delay); }
    // The server ends the connection.
    void lose() { open_ = false; }
    // Everything written, as text.
    std::string writtenText() const;

    std::optional<ConnectErrorKind> refuseWith;   // set: connect fails so
    std::map<std::string, ConnectErrorKind> refuseAt;  // these addresses fail so
    std::vector<std::string> connectAttempts;      // the addresses, in order
    std::string connectedHost;
    int connectedPort = 0;
    double connectLimit = 0;
    std::vector<std::pair<double, Bytes>> writes;
    std::function<void(const Bytes&)> onWrite;

private:
    VirtualEventPump& pump_;
    bool open_ = false;
    Bytes input_;
    std::function<void()> handler_;
};

} // namespace korvo::test
