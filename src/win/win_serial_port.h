#pragma once

#include "platform/serial_port.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace korvo {

class WinHandleWatcher;

// The serial-port seam on Win32: \\.\COMn opened for overlapped I/O. A
// WaitCommEvent for arriving bytes is always under way; the pump watches its
// event, the bytes are read (reads return at once) and handed to the receive
// handler. Writes wait for their bytes to leave (a LocoNet message takes
// milliseconds).
class WinSerialPort : public SerialPort {
public:
    explicit WinSerialPort(WinHandleWatcher& pump);
    ~WinSerialPort() override;
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;

    bool open(const std::string& name, const LineSettings& settings, PortOpenError& error) override;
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

private:
    // Starts the wait for the next arriving byte.
    void startRead();
    // Reads every byte that has arrived. False when the port failed and was closed.
    bool drain();
    // Takes what has arrived, waiting at most `waitMs` for the next byte,
    // and waits again. False when the port failed and was closed.
    bool collect(unsigned long waitMs);
    // Hands waiting bytes to the receive handler.
    void deliver();
    void fail();

    struct Io; // the handle and the overlapped reads and writes
    WinHandleWatcher& pump_;
    std::unique_ptr<Io> io_;
    std::deque<std::uint8_t> received_;
    std::function<void()> handler_;
    bool notify_ = false;
    bool inHandler_ = false;
};

// The text Windows gives for an error code, as UTF-8 without the line end.
std::string windowsErrorText(unsigned long code);

} // namespace korvo
