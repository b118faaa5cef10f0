#pragma once

#include "connection/lbserver_lines.h"
#include "connection/network_address.h"
#include "platform/byte_stream.h"
#include "platform/event_pump.h"
#include "platform/host_resolver.h"
#include "platform/serial_port.h"

#include <memory>
#include <optional>

namespace korvo {

// A connection attempt gives up after this: a server on the layout's network
// answers within milliseconds, an address that does not is a wrong one.
constexpr double kConnectLimitSeconds = 5.0;

// A network port behind the serial-port seam, on a byte stream: "tcp://"
// carries the LocoNet bytes as they are, "lbserver://" wraps every written
// message into a SEND line and hands on the bytes of the RECEIVE lines; a
// "SENT ERROR" reaches the transmit-failure handler. It behaves as a direct
// interface (type 3): no line settings, no break, CTS always on. The host's
// name is turned into addresses by `resolver`; the stream is given each in
// turn until one takes the connection.
class NetworkPort : public SerialPort {
public:
    NetworkPort(ByteStream& stream, EventPump& pump, HostResolver resolver);
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    // `name` is a network port text; the line settings do not apply.
    bool open(const std::string& name, const LineSettings& settings, PortOpenError& error) override;
    void close() override;
    bool isOpen() const override;

    void setBreak(bool) override {}
    bool clearToSend() const override { return true; }
    void setDtr(bool) override {}
    void setRts(bool) override {}

    bool write(const Bytes& bytes) override;
    std::size_t bytesAvailable() override;
    Bytes read(std::size_t maxBytes) override;
    void discardOutput() override {}

    void setReceiveHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void setReceiveNotification(bool enabled) override { notify_ = enabled; }
    std::string description() const override;
    // Host and port as the user's boxes name them ("host:1234").
    std::string displayName() const override;
    bool isNetworkPort() const override { return true; }
    void setTransmitFailureHandler(std::function<void()> handler) override { failureHandler_ = std::move(handler); }

    // Lines of an LbServer that were dropped or not understood, for a traffic log.
    void setNoteHandler(std::function<void(const std::string&)> handler);
    const LbServerCounters& lbServerCounters() const { return reader_.counters(); }

private:
    bool lbServer() const { return address_ && address_->kind == NetworkAddress::Kind::LbServer; }
    void onStreamBytes();
    // Decodes what the stream holds into LocoNet bytes (LbServer only).
    void pull();
    void reportFailures();
    void sendMessage(const Bytes& message);

    // Connects to one of the host's addresses; false with the error of the last one tried.
    bool connect(const NetworkAddress& address, ConnectError& error);

    ByteStream& stream_;
    HostResolver resolver_;
    std::unique_ptr<Alarm> failureAlarm_;
    std::optional<NetworkAddress> address_;
    LbServerReader reader_;
    std::function<void(const std::string&)> note_;
    Bytes input_;            // LocoNet bytes of RECEIVE lines, not yet read
    int pendingFailures_ = 0;
    Bytes outgoing_;         // a written message not yet complete
    std::function<void()> handler_;
    std::function<void()> failureHandler_;
    bool notify_ = false;
    bool inHandler_ = false;
};

} // namespace korvo
