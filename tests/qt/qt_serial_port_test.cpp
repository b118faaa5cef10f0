/*
 * Runs the Qt serial port, the LocoNet link and the event pump in real time over a
 * pseudo-terminal. The port opens the slave by its path while the test reads and writes the
 * master, so bytes cross the kernel without any hardware. Received bytes are fetched either by
 * polling bytesAvailable and calling read, or in a receive handler, which needs notification
 * switched on and events being pumped. Waiting loops also end when kBoundMs has passed, so a fault
 * shows as a failed check and not as a hang.
 */
#include "loconet/link.h"
#include "platform/steady_clock.h"
#include "qt/qt_event_pump.h"
#include "qt/qt_serial_port.h"
#include "scripted_ui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>

namespace korvo::test {
namespace {

constexpr int kBoundMs = 5000; // generous limit of every wait; none is expected to come near it

// A pseudo-terminal: the port opens the slave by its path, the test plays the
// line on the master side.
class PseudoTerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        const char* name = ttyname(slave_);
        ASSERT_NE(name, nullptr);
        slavePath_ = name;
        // Adds non-blocking mode to the flags already set, so a read on the master with nothing
        // waiting returns at once.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    // Also runs when SetUp failed halfway, hence the tests for -1. The port goes first, while both
    // ends of the terminal still exist.
    void TearDown() override
    {
        port_.close();
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }

    // A failed ASSERT leaves only this helper, and the calling test goes on.
    void openPort()
    {
        PortOpenError error;
        ASSERT_TRUE(port_.open(slavePath_, LineSettings{115200, Parity::None, 8, 1}, error)) << error.description;
        ASSERT_TRUE(port_.isOpen());
    }

    void lineSends(const Bytes& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // What the port wrote, once `count` bytes arrived (or the bound passed).
    Bytes lineReceives(std::size_t count)
    {
        Bytes got;
        QElapsedTimer bound;
        bound.start();
        while (got.size() < count && bound.elapsed() < kBoundMs) {
            pollfd fd{master_, POLLIN, 0};
            // Waits in slices of 50 ms so that the bound is looked at regularly. A timeout and an
            // error both lead to another try.
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            std::array<std::uint8_t, 256> chunk{};
            const ssize_t n = ::read(master_, chunk.data(), chunk.size());
            // A chunk is kept whole, so the result can be longer than count, and surplus bytes
            // then show up in the caller's comparison.
            if (n > 0)
                got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        }
        return got;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    QtSerialPort port_;
};

TEST_F(PseudoTerminalTest, AMissingPortFailsWithThePlatformsDescription)
{
    PortOpenError error;
    EXPECT_FALSE(port_.open("/dev/korvo-no-such-port", LineSettings{}, error));
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(error.kind, PortOpenErrorKind::Other);
    EXPECT_FALSE(port_.isOpen());
    // A port that failed to open must refuse a write and report nothing waiting.
    EXPECT_FALSE(port_.write({0x82}));
    EXPECT_EQ(port_.bytesAvailable(), 0u);
}

TEST_F(PseudoTerminalTest, WritesAndReadsUnchangedBytes)
{
    openPort();
    // Bytes that a terminal outside raw mode may change or swallow: line feed, carriage return,
    // XON (0x11), XOFF (0x13) and DEL, along with zero and values with the top bit set.
    const Bytes all = {0x00, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0x80, 0xFF};
    ASSERT_TRUE(port_.write(all));
    EXPECT_EQ(lineReceives(all.size()), all);

    lineSends(all);
    // A loop that lets no events run still sees the bytes arrive.
    QElapsedTimer bound;
    bound.start();
    while (port_.bytesAvailable() < all.size() && bound.elapsed() < kBoundMs)
        QThread::msleep(5);
    ASSERT_EQ(port_.bytesAvailable(), all.size());
    // A count takes that many bytes from the front; 0 takes all that is left.
    EXPECT_EQ(port_.read(3), (Bytes{0x00, 0x0A, 0x0D}));
    EXPECT_EQ(port_.read(0), (Bytes{0x11, 0x13, 0x7F, 0x80, 0xFF}));
    EXPECT_EQ(port_.bytesAvailable(), 0u);
}

TEST_F(PseudoTerminalTest, TheReceiveHandlerRunsOnlyWhileEnabledAndGetsEarlierBytesToo)
{
    openPort();
    QtEventPump pump;
    Bytes received;
    int calls = 0;
    // Empties the port on each call. Several bytes can arrive in one call, which is why the test
    // later asks for at least one call and not for three.
    port_.setReceiveHandler([&] {
        ++calls;
        const Bytes chunk = port_.read(0);
        received.insert(received.end(), chunk.begin(), chunk.end());
    });

    lineSends({0xB4, 0x6D});
    QElapsedTimer bound;
    bound.start();
    // Events do run here, so the zero calls below are due to the notification being off.
    while (port_.bytesAvailable() < 2 && bound.elapsed() < kBoundMs)
        pump.runPending();
    ASSERT_EQ(port_.bytesAvailable(), 2u);
    EXPECT_EQ(calls, 0);

    // Enabled later: the bytes already waiting are handed over as well.
    port_.setReceiveNotification(true);
    lineSends({0x7F});
    // The timer is not restarted, so the waits of this test share one bound.
    while (received.size() < 3 && bound.elapsed() < kBoundMs)
        pump.runPending();
    EXPECT_EQ(received, (Bytes{0xB4, 0x6D, 0x7F}));
    EXPECT_GE(calls, 1);

    port_.setReceiveNotification(false);
    const int callsBefore = calls;
    lineSends({0x01});
    // The byte reaches the port and waits there unread, with the handler left alone.
    while (port_.bytesAvailable() < 1 && bound.elapsed() < kBoundMs)
        pump.runPending();
    EXPECT_EQ(calls, callsBefore);
}

// The whole path on a real line: the link writes a message, the line repeats
// it, and the link recognises its own echo.
TEST_F(PseudoTerminalTest, TheLinkRecognisesItsEchoOnARealLine)
{
    openPort();
    SteadyClock clock;
    QtEventPump pump;
    ScriptedUserInterface ui;
    LocoNetLink link(clock, pump, port_, ui, [] { return 3; }, [] { return std::array<std::uint8_t, 11>{}; },
                     [] { return 0; });
    // Closes the circle: bytes from the line wake the link, which reads them from the port itself.
    port_.setReceiveHandler([&] { link.receiveWaitingBytes(); });
    port_.setReceiveNotification(true);

    // The command station's version request.
    OutgoingMessage message;
    const int bytes[] = {0xED, 0x0F, 0x01, 0x51, 0x42, 0x07, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 14; ++i)
        message.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
    // Index of the last byte placed, not a count: 13 for fourteen bytes. The link adds the
    // checksum, so fifteen go out.
    message.lastIndex = 13;
    link.place(message);

    const Bytes written = lineReceives(15);
    ASSERT_EQ(written.size(), 15u);
    // The checksum makes the XOR of all bytes 0xFF. The non-zero bytes ED, 0F, 01, 51, 42 and 07
    // give F7, and F7 XOR FF is 08.
    EXPECT_EQ(written[14], 0x08);
    // Writing the bytes does not end the transmission; the link waits until they come back.
    EXPECT_TRUE(link.transmitting());
    lineSends(written);

    QElapsedTimer bound;
    bound.start();
    while (link.transmitting() && bound.elapsed() < kBoundMs)
        pump.waitForEvents(0.1);
    EXPECT_FALSE(link.transmitting());
    // Transmitting could also end by giving up on the echo. A zero here shows that the echo itself
    // ended it.
    EXPECT_EQ(link.counters().echoTimeouts, 0);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(QtEventPumpTest, RunsPendingEventsAndReturnsWhenThereAreNone)
{
    QtEventPump pump;
    int ran = 0;
    // Even with a delay of 0 the callback waits for an event pass, so ran stays 0 until the pump
    // runs.
    QTimer::singleShot(0, [&] { ++ran; });
    QElapsedTimer bound;
    bound.start();
    while (ran == 0 && bound.elapsed() < kBoundMs)
        pump.runPending();
    EXPECT_EQ(ran, 1);
    // Nothing pending: it comes back by itself.
    for (int i = 0; i < 3; ++i)
        pump.runPending();
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace korvo::test
