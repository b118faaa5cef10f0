// The window program's pump while a modal box has the thread: MessageBoxW
// runs its own loop and the core's pump is not called, yet the socket's
// bytes (an echo, then an answer) and an alarm are served inside it.
#include "win/win_tcp_stream.h"
#include "win/win_window_pump.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace korvo::test {
namespace {

// A server on 127.0.0.1 that echoes the request at once and answers it a
// moment later, as a LocoNet interface echoes a message and the device answers.
class EchoAndAnswerServer {
public:
    EchoAndAnswerServer()
    {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        int size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            SOCKET client = ::accept(listener_, nullptr, nullptr);
            char buffer[64];
            const int count = ::recv(client, buffer, sizeof buffer, 0);
            if (count > 0) {
                ::send(client, buffer, count, 0);
                ::Sleep(200);
                ::send(client, "answer", 6, 0);
            }
            ::Sleep(300);
            ::closesocket(client);
        });
    }
    ~EchoAndAnswerServer()
    {
        thread_.join();
        ::closesocket(listener_);
        ::WSACleanup();
    }
    EchoAndAnswerServer(const EchoAndAnswerServer&) = delete;
    EchoAndAnswerServer& operator=(const EchoAndAnswerServer&) = delete;
    int port() const { return port_; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
};

constexpr wchar_t kBoxTitle[] = L"Box offen";

// The box this thread shows, once it is there.
HWND openBox()
{
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t title[32] = {};
            ::GetWindowTextW(window, title, 32);
            if (std::wstring(title) != kBoxTitle)
                return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

struct BoxState {
    std::atomic<bool> boxOpen{false};
    std::string received;
    std::string receivedInBox;
    bool alarmInBox = false;
    int ticks = 0;
};
BoxState* state = nullptr;

TEST(WindowPump, AnEchoAnAnswerAndAnAlarmArriveWhileABoxIsOpen)
{
    EchoAndAnswerServer server;
    WinWindowPump pump;
    WinTcpStream stream(pump);
    ConnectError error;
    ASSERT_TRUE(stream.connect("127.0.0.1", server.port(), 5.0, error)) << error.description;

    BoxState box;
    state = &box;
    stream.setReceiveHandler([&] {
        const Bytes bytes = stream.read(64);
        const std::string text(bytes.begin(), bytes.end());
        box.received += text;
        if (box.boxOpen)
            box.receivedInBox += text;
    });
    const std::unique_ptr<Alarm> alarm = pump.makeAlarm([&] { box.alarmInBox = box.boxOpen; });
    alarm->start(0.1);

    // Closes the box once everything came, or after about 10 s.
    ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        ++state->ticks;
        HWND shown = openBox();
        if (!shown)
            return;
        if ((state->received == "requestanswer" && state->alarmInBox) || state->ticks > 200) {
            ::KillTimer(nullptr, id);
            ::SendMessageW(shown, WM_COMMAND, IDOK, 0);
        }
    });
    ASSERT_TRUE(stream.write(Bytes{'r', 'e', 'q', 'u', 'e', 's', 't'}));
    // Nothing is dispatched between here and the box's own loop.
    box.boxOpen = true;
    ::MessageBoxW(nullptr, L"Das Update wartet auf die Antwort.", kBoxTitle, MB_OK);
    box.boxOpen = false;
    state = nullptr;

    EXPECT_EQ(box.received, "requestanswer");
    EXPECT_EQ(box.receivedInBox, "requestanswer") << "the echo and the answer were served inside the box's loop";
    EXPECT_TRUE(box.alarmInBox);
    stream.close();
}

// The core's own waits serve the stream and the alarms.
TEST(WindowPump, TheCoresWaitsServeTheStreamAndTheAlarms)
{
    EchoAndAnswerServer server;
    WinWindowPump pump;
    WinTcpStream stream(pump);
    ConnectError error;
    ASSERT_TRUE(stream.connect("127.0.0.1", server.port(), 5.0, error)) << error.description;
    std::string received;
    stream.setReceiveHandler([&] {
        const Bytes bytes = stream.read(64);
        received.append(bytes.begin(), bytes.end());
    });
    bool fired = false;
    const std::unique_ptr<Alarm> alarm = pump.makeAlarm([&] { fired = true; });
    ASSERT_TRUE(stream.write(Bytes{'p', 'i', 'n', 'g'}));
    alarm->start(0.05);
    const auto started = std::chrono::steady_clock::now();
    while (!fired && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
        pump.waitForEvents(1.0);
    EXPECT_TRUE(fired);
    while (received != "pinganswer" && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
        pump.waitForEvents(0.1);
    EXPECT_EQ(received, "pinganswer");
    stream.close();
}

} // namespace
} // namespace korvo::test
