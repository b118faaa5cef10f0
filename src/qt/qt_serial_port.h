#pragma once

#include "platform/serial_port.h"

#include <QSerialPort>

#include <functional>

namespace korvo {

// The serial-port seam on QSerialPort. The receive notification comes from
// QSerialPort::readyRead through the event loop; bytesAvailable()
// pulls new bytes from the operating system itself, so that a loop that lets
// no events run still sees them.
class QtSerialPort : public SerialPort {
public:
    QtSerialPort();
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    bool open(const std::string& name, const LineSettings& settings, PortOpenError& error) override;
    std::string displayName() const override { return name_; }
    void close() override;
    bool isOpen() const override;

    void setBreak(bool on) override;
    bool clearToSend() const override;
    void setDtr(bool on) override;
    void setRts(bool on) override;

    bool write(const Bytes& bytes) override;
    std::size_t bytesAvailable() override;
    Bytes read(std::size_t maxBytes) override;
    void discardOutput() override;

    void setReceiveHandler(std::function<void()> handler) override;
    void setReceiveNotification(bool enabled) override;
    std::string description() const override;

private:
    void deliver();
    void onError(QSerialPort::SerialPortError error);

    // Mutable: asking for the line states is const in the seam, but QSerialPort
    // records the outcome of every request.
    mutable QSerialPort port_;
    std::string name_;  // as given to open(): Qt's own drops the "/dev/"
    std::function<void()> handler_;
    bool notify_ = false;
    bool inHandler_ = false;
};

} // namespace korvo
