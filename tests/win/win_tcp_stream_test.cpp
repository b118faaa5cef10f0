// The Winsock byte stream against a listening socket of the test on
// 127.0.0.1: bytes both ways through the event pump, the server's end, and
// a refused connection.
#include "win/win_event_pump.h"
#include "win/win_tcp_stream.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace korvo::test {
namespace {

// A listening socket on a free port of 127.0.0.1.
class Listener {
public:
    // The address is zeroed, so bind gets port 0 and the system picks a free one. getsockname then
    // tells which, in network byte order.
    Listener()
    {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 1);
        int size = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    // Both sockets must be closed before WSACleanup, which pairs with the WSAStartup of the
    // constructor.
    ~Listener()
    {
        if (client_ != INVALID_SOCKET)
            ::closesocket(client_);
        close();
        ::WSACleanup();
    }
    // A copy would close the same sockets and call WSACleanup a second time.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    // May be called again: the destructor calls it even after a test has done so.
    void close()
    {
        if (socket_ != INVALID_SOCKET)
            ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    // Blocks until a client is there. Call it after connect() has succeeded; the backlog of 1
    // holds the connection until then.
    bool accept()
    {
        client_ = ::accept(socket_, nullptr, nullptr);
        return client_ != INVALID_SOCKET;
    }
    void send(const std::string& text) { ::send(client_, text.data(), static_cast<int>(text.size()), 0); }
    // Blocks until something arrives and takes at most 64 bytes. An empty string means that the
    // connection ended or recv failed.
    std::string receive()
    {
        char buffer[64];
        const int count = ::recv(client_, buffer, sizeof buffer, 0);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }
    // Ends the accepted connection; the listening socket stays open.
    void endConnection()
    {
        ::closesocket(client_);
        client_ = INVALID_SOCKET;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
    int port_ = 0;
};

// Lets the pump run until `done` or about 5 s have passed.
template <typename Done>
bool pumpUntil(WinEventPump& pump, Done done)
{
    // 100 rounds of at most 0.05 s make the 5 s. The condition is checked before each wait, so a
    // fulfilled one costs no time.
    for (int i = 0; i < 100 && !done(); ++i)
        pump.waitForEvents(0.05);
    return done();
}

TEST(WinTcpStream, CarriesBytesBothWaysAndNoticesTheServersEnd)
{
    Listener server;
    WinEventPump pump;
    WinTcpStream stream(pump);
    int notified = 0;
    stream.setReceiveHandler([&notified] { ++notified; });
    ConnectError error;
    ASSERT_TRUE(stream.connect("127.0.0.1", server.port(), 5.0, error)) << error.description;
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(stream.isOpen());

    // The test bytes include values above 0x7F but no zero, because the literals they are compared
    // with or sent from would end there.
    ASSERT_TRUE(stream.write(Bytes{0x81, 0x7E}));
    EXPECT_EQ(server.receive(), "\x81\x7E");

    server.send("\xB4\x01\x02");
    ASSERT_TRUE(pumpUntil(pump, [&] { return notified > 0; })) << "the pump never announced the bytes";
    EXPECT_EQ(stream.bytesAvailable(), 3u);
    // read(2) takes two bytes and leaves the third; read(0) takes all that is left.
    EXPECT_EQ(stream.read(2), (Bytes{0xB4, 0x01}));
    EXPECT_EQ(stream.read(0), (Bytes{0x02}));

    // What the server sends before it ends the connection is still read.
    server.send("\x01");
    server.endConnection();
    // isOpen() turns false while the last byte is still waiting, so a reader must empty the stream
    // after the end as well.
    ASSERT_TRUE(pumpUntil(pump, [&] { return !stream.isOpen(); })) << "the end was not noticed";
    EXPECT_EQ(stream.read(0), (Bytes{0x01}));
    EXPECT_FALSE(stream.write(Bytes{0x81}));
}

TEST(WinTcpStream, APortNobodyListensOnIsRefused)
{
    // Opening and closing a listener yields a port number that was free a moment ago, so the
    // connection attempt meets no server.
    Listener server;
    const int port = server.port();
    server.close();
    WinEventPump pump;
    WinTcpStream stream(pump);
    ConnectError error;
    EXPECT_FALSE(stream.connect("127.0.0.1", port, 5.0, error));
    EXPECT_EQ(error.kind, ConnectErrorKind::Refused) << error.description;
    EXPECT_FALSE(error.description.empty());
    EXPECT_FALSE(stream.isOpen());
}

} // namespace
} // namespace korvo::test
