/*
 * Makes a TCP connection within a time limit and gathers the arriving bytes in received_.
 * winResolveHost() turns a name into numeric addresses, the only form connect() accepts. Once
 * connected, the pump runs onSocketEvent() when the socket's event is set; this collects the bytes
 * and calls the handler. bytesAvailable() and read() collect as well, so they work without the
 * pump. When the connection ends, isOpen() turns false, but bytes already received can still be
 * read.
 */
#include "win/win_tcp_stream.h"

#include "text/utf8_path.h"
#include "win/win_handle_watcher.h"
#include "win/win_serial_port.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace korvo {

namespace {

// Winsock is started once for the program's lifetime.
bool winsockStarted()
{
    // The result of the first call is kept, so a failed start is not tried again.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

ConnectErrorKind kindOf(int code)
{
    switch (code) {
    case WSAECONNREFUSED: return ConnectErrorKind::Refused;
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSATRY_AGAIN: return ConnectErrorKind::UnknownHost;
    case WSAETIMEDOUT: return ConnectErrorKind::TimedOut;
    default: return ConnectErrorKind::Other;
    }
}

void fail(ConnectError& error, int code)
{
    error.kind = kindOf(code);
    error.description = windowsErrorText(static_cast<unsigned long>(code));
}

std::wstring wide(const std::string& utf8) { return pathFromUtf8(utf8).wstring(); }

// Waits until the connection `s` started is made or refused, at most until
// `deadline`. 0 when made, else the Winsock error.
int awaitConnection(SOCKET s, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline already past gives 0, and select() then only looks once without waiting.
    // 1,500,000 microseconds become 1 second and 500,000 microseconds.
    const long long micros = std::max<long long>(0, left.count());
    timeval limit{static_cast<long>(micros / 1'000'000), static_cast<long>(micros % 1'000'000)};
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // Winsock reports a made connection in the writable set and a failed one in the other. Without
    // the second set a refusal would look like a timeout. The first argument is ignored on
    // Windows.
    const int ready = ::select(0, nullptr, &writable, &failed, &limit);
    if (ready == SOCKET_ERROR)
        return ::WSAGetLastError();
    if (ready == 0)
        return WSAETIMEDOUT;
    int code = 0;
    int size = sizeof code;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0)
        return ::WSAGetLastError();
    // A refusal shows in the failed set; Winsock may leave SO_ERROR at 0 then.
    if (code == 0 && FD_ISSET(s, &failed))
        code = WSAECONNREFUSED;
    return code;
}

} // namespace

bool winResolveHost(const std::string& host, int port, std::vector<std::string>& addresses, ConnectError& error)
{
    addresses.clear();
    if (!winsockStarted()) {
        fail(error, ::WSAGetLastError());
        return false;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    // The error is the return value itself, so WSAGetLastError() is not needed here.
    if (const int code = ::GetAddrInfoW(wide(host).c_str(), std::to_wstring(port).c_str(), &hints, &found); code != 0) {
        fail(error, code);
        return false;
    }
    for (const ADDRINFOW* address = found; address; address = address->ai_next) {
        std::array<wchar_t, NI_MAXHOST> text{};
        // NI_NUMERICHOST gives the address in digits instead of looking up a name for it. An
        // address that cannot be written this way is left out; if none remains, the host counts as
        // unknown.
        if (::GetNameInfoW(address->ai_addr, static_cast<socklen_t>(address->ai_addrlen), text.data(),
                           static_cast<DWORD>(text.size()), nullptr, 0, NI_NUMERICHOST) == 0)
            addresses.push_back(utf8FromPath(std::filesystem::path(text.data())));
    }
    ::FreeAddrInfoW(found);
    if (addresses.empty()) {
        fail(error, WSAHOST_NOT_FOUND);
        return false;
    }
    return true;
}

// Owns the socket and its event. The destructor releases both, so connect() can drop a failed
// attempt or return early without cleaning up by hand.
struct WinTcpStream::Socket {
    SOCKET handle = INVALID_SOCKET;
    WSAEVENT event = WSA_INVALID_EVENT;
    bool ended = false;  // the server ended the connection, or it broke

    ~Socket()
    {
        if (handle != INVALID_SOCKET)
            ::closesocket(handle);
        if (event != WSA_INVALID_EVENT)
            ::WSACloseEvent(event);
    }
};

WinTcpStream::WinTcpStream(WinHandleWatcher& pump) : pump_(pump) {}

WinTcpStream::~WinTcpStream()
{
    // With the handler gone first, nothing can call back into its owner while the stream is taken
    // down.
    handler_ = {};
    close();
}

bool WinTcpStream::connect(const std::string& address, int port, double limitSeconds, ConnectError& error)
{
    // The old connection is given up even if the new one then fails.
    close();
    if (!winsockStarted()) {
        fail(error, ::WSAGetLastError());
        return false;
    }
    // One deadline covers all addresses together. The limit is rounded up to whole milliseconds,
    // so 0.0004 s becomes 1 ms, and a negative limit counts as 0.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(std::ceil(std::max(0.0, limitSeconds) * 1000)));
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Only a numeric address: a name would be looked up here, past the resolver.
    hints.ai_flags = AI_NUMERICHOST;
    ADDRINFOW* found = nullptr;
    if (const int code = ::GetAddrInfoW(wide(address).c_str(), std::to_wstring(port).c_str(), &hints, &found);
        code != 0) {
        fail(error, code);
        return false;
    }
    int lastCode = WSAHOST_NOT_FOUND;
    // An empty Socket stands for "no connection yet"; its invalid handle is what the check after
    // the loop looks for.
    auto made = std::make_unique<Socket>();
    for (const ADDRINFOW* numeric = found; numeric; numeric = numeric->ai_next) {
        auto attempt = std::make_unique<Socket>();
        attempt->handle = ::socket(numeric->ai_family, numeric->ai_socktype, numeric->ai_protocol);
        if (attempt->handle == INVALID_SOCKET) {
            lastCode = ::WSAGetLastError();
            continue;
        }
        // Non-blocking before connect(), so that the call returns at once and awaitConnection()
        // can bound the wait. write() and collect() rely on this mode too.
        u_long nonBlocking = 1;
        ::ioctlsocket(attempt->handle, FIONBIO, &nonBlocking);
        int code = 0;
        if (::connect(attempt->handle, numeric->ai_addr, static_cast<int>(numeric->ai_addrlen)) == SOCKET_ERROR) {
            code = ::WSAGetLastError();
            if (code == WSAEWOULDBLOCK)
                code = awaitConnection(attempt->handle, deadline);
        }
        if (code == 0) {
            made = std::move(attempt);
            break;
        }
        lastCode = code;
        // The next address would share the same deadline, so a timeout ends the search. After
        // other errors the next address is tried.
        if (code == WSAETIMEDOUT)
            break;
    }
    ::FreeAddrInfoW(found);
    if (made->handle == INVALID_SOCKET) {
        fail(error, lastCode);
        return false;
    }
    // LocoNet messages are a few bytes each and wait for their echo.
    const BOOL noDelay = TRUE;
    ::setsockopt(made->handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    made->event = ::WSACreateEvent();
    // Bytes that arrived before this call are not missed: Winsock sets the event at once if data
    // is already waiting.
    if (made->event == WSA_INVALID_EVENT ||
        ::WSAEventSelect(made->handle, made->event, FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        fail(error, ::WSAGetLastError());
        return false;
    }
    socket_ = std::move(made);
    received_.clear();
    pump_.watch(socket_->event, [this] { onSocketEvent(); });
    return true;
}

void WinTcpStream::close()
{
    if (!socket_)
        return;
    // The pump must let go of the event before reset() closes its handle. received_ is left alone,
    // so unread bytes outlive the connection.
    pump_.unwatch(socket_->event);
    socket_.reset();
}

bool WinTcpStream::isOpen() const { return socket_ && !socket_->ended; }

bool WinTcpStream::write(const Bytes& bytes)
{
    if (!isOpen())
        return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part: if 6 of 10 bytes go, the next turn starts at offset 6 with 4
        // left. False from this method therefore does not mean that nothing was sent.
        const int count = ::send(socket_->handle, reinterpret_cast<const char*>(bytes.data() + sent),
                                 static_cast<int>(bytes.size() - sent), 0);
        if (count != SOCKET_ERROR) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        // The system's send buffer is full: wait until it takes more.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket_->handle, &writable);
        // The five seconds apply to each wait for room, not to the whole message.
        timeval limit{5, 0};
        if (::select(0, nullptr, &writable, nullptr, &limit) <= 0)
            return false;
    }
    return true;
}

void WinTcpStream::collect()
{
    if (!isOpen())
        return;
    std::array<char, 4096> buffer{};
    for (;;) {
        // Reads until nothing is waiting: 5000 bytes come as 4096 and 904, and the next call ends
        // the loop with WSAEWOULDBLOCK.
        const int count = ::recv(socket_->handle, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (count > 0) {
            received_.insert(received_.end(), buffer.begin(), buffer.begin() + count);
            continue;
        }
        // 0: the server ended the connection; an error other than "nothing
        // waiting" broke it.
        if (count == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK)
            socket_->ended = true;
        return;
    }
}

std::size_t WinTcpStream::bytesAvailable()
{
    // Fetches what the system holds, so that a loop that lets no events run
    // still sees bytes arrive.
    collect();
    return received_.size();
}

Bytes WinTcpStream::read(std::size_t maxBytes)
{
    collect();
    // 0 asks for everything. With 5 bytes waiting, read(3) leaves 2 for the next call.
    const std::size_t count = maxBytes == 0 ? received_.size() : std::min(maxBytes, received_.size());
    Bytes bytes(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

void WinTcpStream::onSocketEvent()
{
    if (!socket_)
        return;
    // The event is reset before the bytes are collected, so bytes that arrive during the reading
    // set it again.
    WSANETWORKEVENTS events{};
    // Also resets the event.
    ::WSAEnumNetworkEvents(socket_->handle, socket_->event, &events);
    collect();
    // An ended connection has no more to announce. The socket itself is kept until close(), and
    // the last bytes still go to the handler below.
    if (socket_ && socket_->ended)
        pump_.unwatch(socket_->event);
    if (received_.empty() || !handler_ || inHandler_)
        return;
    // Keeps the handler from being called inside itself if it lets the pump run. The stream must
    // outlive the call, since the flag is cleared afterwards.
    inHandler_ = true;
    handler_();
    inHandler_ = false;
}

} // namespace korvo
