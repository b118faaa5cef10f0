// The simulator on a pseudo-terminal, driven in-process: a client opens the
// slave side like a serial port and asks the command station for its version.
#ifndef _WIN32
#include "pty_link.h"
#endif
#include "real_time_scheduler.h"
#include "simulator.h"

#include <gtest/gtest.h>

#ifdef _WIN32
namespace korvo::test {
namespace {

TEST(PtyLink, AnswersAVersionRequestFromATerminal)
{
    GTEST_SKIP() << "Windows has no pseudo-terminals; the simulator program runs on Linux";
}

} // namespace
} // namespace korvo::test
#else

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace korvo::test {
namespace {

TEST(PtyLink, AnswersAVersionRequestFromATerminal)
{
    sim::RealTimeScheduler scheduler;
    sim::SimulatorConfig config;
    config.station.versionDigits = "4212345678";
    sim::Simulator simulator(scheduler, config);
    sim::PtyLink link(simulator, scheduler);
    std::string error;
    ASSERT_TRUE(link.open(error)) << error;
    ASSERT_EQ(link.slavePath().rfind("/dev/", 0), 0u) << link.slavePath();

    const int client = ::open(link.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(client, 0);
    termios settings{};
    ::tcgetattr(client, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(client, TCSANOW, &settings);

    const Bytes request{0xED, 0x0F, 0x01, 0x51, 0x42, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0x08};
    ASSERT_EQ(::write(client, request.data(), request.size()), static_cast<ssize_t>(request.size()));

    Bytes received;
    // Bounded by the number of passes, not by a clock reading.
    for (int pass = 0; pass < 500 && received.size() < 30; ++pass) {
        ASSERT_TRUE(link.pollOnce(0.01));
        std::uint8_t buffer[64];
        const ssize_t count = ::read(client, buffer, sizeof buffer);
        if (count > 0)
            received.insert(received.end(), buffer, buffer + count);
    }
    ::close(client);

    Bytes expected = request;
    const Bytes answer{0xE5, 0x0F, 0x01, 0x50, 0x42, 0x09, 0x00, 0x42, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x45};
    expected.insert(expected.end(), answer.begin(), answer.end());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(simulator.requestCount(sim::RequestKind::StationVersion), 1);
}

} // namespace
} // namespace korvo::test
#endif
