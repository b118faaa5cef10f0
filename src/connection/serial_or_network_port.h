#pragma once

#include "platform/serial_port.h"

namespace korvo {

// The port the program opens by the settings' text: a network port text
// ("lbserver://...", "tcp://...") opens `network`, anything else `serial`.
// Until the next opening every call goes to the one opened last.
class SerialOrNetworkPort : public SerialPort {
public:
    SerialOrNetworkPort(SerialPort& serial, SerialPort& network);

    bool open(const std::string& name, const LineSettings& settings, PortOpenError& error) override;
    void close() override { active_->close(); }
    bool isOpen() const override { return active_->isOpen(); }
    void setBreak(bool on) override { active_->setBreak(on); }
    bool clearToSend() const override { return active_->clearToSend(); }
    void setDtr(bool on) override { active_->setDtr(on); }
    void setRts(bool on) override { active_->setRts(on); }
    bool write(const Bytes& bytes) override { return active_->write(bytes); }
    std::size_t bytesAvailable() override { return active_->bytesAvailable(); }
    Bytes read(std::size_t maxBytes) override { return active_->read(maxBytes); }
    void discardOutput() override { active_->discardOutput(); }
    void setReceiveHandler(std::function<void()> handler) override;
    void setReceiveNotification(bool enabled) override;
    std::string description() const override { return active_->description(); }
    std::string displayName() const override { return active_->displayName(); }
    bool isNetworkPort() const override { return active_->isNetworkPort(); }
    void setTransmitFailureHandler(std::function<void()> handler) override;

private:
    SerialPort& serial_;
    SerialPort& network_;
    SerialPort* active_;
};

} // namespace korvo
