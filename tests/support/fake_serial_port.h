#pragma once

#include "platform/serial_port.h"
#include "virtual_time.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace korvo::test {

// A serial port under the test's control: it records what is written (with
// the virtual time), lets the test set CTS, make opening fail, and hand in
// received bytes, which reach the receive handler through the event pump.
class FakeSerialPort : public SerialPort {
public:
    explicit FakeSerialPort(VirtualEventPump& pump) : pump_(pump) {}

    bool open(const std::string& name, const LineSettings& settings, PortOpenError& error) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    std::string displayName() const override { return openedNames.empty() ? std::string() : openedNames.back(); }
    void setBreak(bool on) override { breakEvents.push_back(on); }
    bool clearToSend() const override { return cts; }
    void setDtr(bool on) override { dtr = on; }
    void setRts(bool on) override { rts = on; }
    bool write(const Bytes& bytes) override;
    std::size_t bytesAvailable() override { return input_.size(); }
    Bytes read(std::size_t maxBytes) override;
    void discardOutput() override { ++discards; }
    void setReceiveHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void setReceiveNotification(bool enabled) override { notify_ = enabled; }

    // Bytes that arrive now (or after `delay` seconds of virtual time).
    void receive(const Bytes& bytes, double delay = 0.0);
    // Everything written, concatenated.
    Bytes written() const;

    bool cts = true;
    bool dtr = false;
    bool rts = false;
    std::string failOpenWith;          // non-empty: open fails with this description
    PortOpenErrorKind failOpenKind = PortOpenErrorKind::Other;  // ... of this kind
    std::string failOpenGroup;         // ... naming this device group
    std::vector<std::string> openedNames;
    std::vector<LineSettings> openedSettings;
    std::vector<bool> breakEvents;
    std::vector<std::pair<double, Bytes>> writes;
    int discards = 0;
    // Called after each write, e.g. to answer it.
    std::function<void(const Bytes&)> onWrite;

private:
    VirtualEventPump& pump_;
    bool open_ = false;
    bool notify_ = false;
    void deliverDue();

    std::deque<std::uint8_t> input_;
    std::vector<std::pair<double, Bytes>> pending_;
    std::function<void()> handler_;
};

} // namespace korvo::test
