#include "win/win_serial_port.h"

#include "text/utf8_path.h"
#include "win/win_handle_watcher.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace korvo {

struct WinSerialPort::Io {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED wait{};   // WaitCommEvent for EV_RXCHAR, watched by the pump
    OVERLAPPED read{};
    OVERLAPPED write{};
    DWORD mask = 0;
    std::array<std::uint8_t, 4096> buffer{};
    bool waitPending = false;
    // Set while received bytes wait for the receive handler.
    HANDLE wake = nullptr;

    Io()
    {
        wait.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        read.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        write.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~Io()
    {
        ::CloseHandle(wait.hEvent);
        ::CloseHandle(read.hEvent);
        ::CloseHandle(write.hEvent);
        ::CloseHandle(wake);
    }
    Io(const Io&) = delete;
    Io& operator=(const Io&) = delete;
};

namespace {

BYTE parityToWin(Parity parity)
{
    switch (parity) {
    case Parity::Even: return EVENPARITY;
    case Parity::Odd: return ODDPARITY;
    case Parity::None: break;
    }
    return NOPARITY;
}

PortOpenError openError(DWORD code, const std::string& name)
{
    PortOpenError error;
    error.description = windowsErrorText(code);
    if (error.description.empty())
        error.description = "Der Port " + name + " kann nicht geöffnet werden.";
    // Windows refuses a port that another program holds as "access denied";
    // there is no group a user could join.
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
        error.kind = PortOpenErrorKind::Busy;
    return error;
}

} // namespace

std::string windowsErrorText(unsigned long code)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text ? std::wstring(text, length) : std::wstring();
    if (text)
        ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '))
        wide.pop_back();
    return utf8FromPath(std::filesystem::path(wide));
}

WinSerialPort::WinSerialPort(WinHandleWatcher& pump) : pump_(pump), io_(std::make_unique<Io>()) {}

WinSerialPort::~WinSerialPort()
{
    notify_ = false;
    close();
}

bool WinSerialPort::open(const std::string& name, const LineSettings& settings, PortOpenError& error)
{
    close();
    // The device namespace reaches COM10 and above, and names without a number.
    const std::string device = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
    const HANDLE handle = ::CreateFileW(pathFromUtf8(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = openError(::GetLastError(), name);
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(handle, &dcb);
    dcb.BaudRate = static_cast<DWORD>(settings.baud);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityToWin(settings.parity);
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity != Parity::None;
    // No flow control by the driver: the type-1 start-up paces its commands
    // by CTS itself, and DTR and RTS are the program's.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // A read returns at once with what has arrived; the arrival itself is
    // awaited with WaitCommEvent. (A read that waits for the first byte,
    // MAXDWORD/MAXDWORD/n, never finishes under Wine on a pseudo-terminal,
    // nor does one that finds nothing: drain() asks only for what is there.)
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 5000;
    if (!::SetCommState(handle, &dcb) || !::SetCommTimeouts(handle, &timeouts) ||
        !::SetCommMask(handle, EV_RXCHAR)) {
        error = openError(::GetLastError(), name);
        error.kind = PortOpenErrorKind::Other;
        ::CloseHandle(handle);
        return false;
    }
    ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    io_->handle = handle;
    received_.clear();
    pump_.watch(io_->wait.hEvent, [this] {
        // Bytes arrived (or the wait ended otherwise): take them, wait again.
        if (collect(0))
            deliver();
    });
    pump_.watch(io_->wake, [this] {
        ::ResetEvent(io_->wake);
        deliver();
    });
    startRead();
    return isOpen();
}

void WinSerialPort::close()
{
    if (io_->handle == INVALID_HANDLE_VALUE)
        return;
    pump_.unwatch(io_->wait.hEvent);
    pump_.unwatch(io_->wake);
    ::SetCommMask(io_->handle, 0); // ends a WaitCommEvent under way
    ::CancelIo(io_->handle);
    if (io_->waitPending) {
        DWORD ignored = 0;
        ::GetOverlappedResult(io_->handle, &io_->wait, &ignored, TRUE);
        io_->waitPending = false;
    }
    ::CloseHandle(io_->handle);
    io_->handle = INVALID_HANDLE_VALUE;
    ::ResetEvent(io_->wake);
}

bool WinSerialPort::isOpen() const { return io_->handle != INVALID_HANDLE_VALUE; }

void WinSerialPort::fail()
{
    // A device that disappeared (USB adapter pulled): the core sees a closed
    // port and its writes fail.
    close();
}

void WinSerialPort::startRead()
{
    while (isOpen() && !io_->waitPending) {
        if (!::WaitCommEvent(io_->handle, &io_->mask, &io_->wait)) {
            if (::GetLastError() != ERROR_IO_PENDING) {
                fail();
                return;
            }
            io_->waitPending = true;
        }
        // Bytes that came just before the wait started announce nothing more.
        if (!drain())
            return;
        if (!io_->waitPending)
            continue;
        return;
    }
}

bool WinSerialPort::drain()
{
    std::size_t got = 0;
    while (isOpen()) {
        // Only what is there is asked for: under Wine a read that finds
        // nothing never finishes, whatever its timeouts say.
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(io_->handle, &errors, &status)) {
            fail();
            return false;
        }
        if (status.cbInQue == 0)
            break;
        const DWORD want = std::min<DWORD>(status.cbInQue, static_cast<DWORD>(io_->buffer.size()));
        DWORD count = 0;
        if (!::ReadFile(io_->handle, io_->buffer.data(), want, &count, &io_->read)) {
            // Reads return at once (see the timeouts): this wait is short.
            if (::GetLastError() != ERROR_IO_PENDING ||
                !::GetOverlappedResult(io_->handle, &io_->read, &count, TRUE)) {
                fail();
                return false;
            }
        }
        if (count == 0)
            break;
        received_.insert(received_.end(), io_->buffer.begin(), io_->buffer.begin() + count);
        got += count;
    }
    // Bytes taken outside the pump announce themselves through it.
    if (got > 0 && notify_)
        ::SetEvent(io_->wake);
    return isOpen();
}

bool WinSerialPort::collect(unsigned long waitMs)
{
    if (!isOpen())
        return false;
    if (io_->waitPending) {
        if (::WaitForSingleObject(io_->wait.hEvent, waitMs) != WAIT_OBJECT_0)
            return drain();
        DWORD ignored = 0;
        if (!::GetOverlappedResult(io_->handle, &io_->wait, &ignored, FALSE) &&
            ::GetLastError() == ERROR_IO_INCOMPLETE)
            return drain();
        io_->waitPending = false;
        ::ResetEvent(io_->wait.hEvent);
    }
    if (!drain())
        return false;
    startRead();
    return isOpen();
}

void WinSerialPort::deliver()
{
    // The handler reads all waiting bytes itself: no second call inside the first.
    if (!notify_ || !handler_ || inHandler_ || received_.empty())
        return;
    inHandler_ = true;
    handler_();
    inHandler_ = false;
}

void WinSerialPort::setBreak(bool on)
{
    if (isOpen())
        on ? ::SetCommBreak(io_->handle) : ::ClearCommBreak(io_->handle);
}

bool WinSerialPort::clearToSend() const
{
    DWORD status = 0;
    return isOpen() && ::GetCommModemStatus(io_->handle, &status) && (status & MS_CTS_ON) != 0;
}

void WinSerialPort::setDtr(bool on)
{
    if (isOpen())
        ::EscapeCommFunction(io_->handle, on ? SETDTR : CLRDTR);
}

void WinSerialPort::setRts(bool on)
{
    if (isOpen())
        ::EscapeCommFunction(io_->handle, on ? SETRTS : CLRRTS);
}

bool WinSerialPort::write(const Bytes& bytes)
{
    if (!isOpen())
        return false;
    if (bytes.empty())
        return true;
    ::ResetEvent(io_->write.hEvent);
    io_->write.Offset = 0;
    io_->write.OffsetHigh = 0;
    DWORD written = 0;
    if (!::WriteFile(io_->handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &io_->write)) {
        if (::GetLastError() != ERROR_IO_PENDING) {
            fail();
            return false;
        }
        // Bounded by the write timeout set on opening.
        if (!::GetOverlappedResult(io_->handle, &io_->write, &written, TRUE)) {
            fail();
            return false;
        }
    }
    return written == bytes.size();
}

std::size_t WinSerialPort::bytesAvailable()
{
    // Fetches what the system holds, so that a loop that lets no events run
    // still sees bytes arrive.
    collect(0);
    return received_.size();
}

Bytes WinSerialPort::read(std::size_t maxBytes)
{
    collect(0);
    const std::size_t count = maxBytes == 0 ? received_.size() : std::min(maxBytes, received_.size());
    Bytes bytes(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

void WinSerialPort::discardOutput()
{
    if (isOpen())
        ::PurgeComm(io_->handle, PURGE_TXCLEAR | PURGE_TXABORT);
}

void WinSerialPort::setReceiveHandler(std::function<void()> handler) { handler_ = std::move(handler); }

void WinSerialPort::setReceiveNotification(bool enabled)
{
    notify_ = enabled;
    // Bytes that came while the notification was off announce themselves no
    // more: let the pump hand them over.
    if (enabled && isOpen() && !received_.empty())
        ::SetEvent(io_->wake);
}

} // namespace korvo
