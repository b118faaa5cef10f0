// The simulator against the real transport and command set: what a whole
// update relies on, on both timing models.
#include "sim_fixture.h"

#include "commands/boot_loader.h"
#include "commands/command_station.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvo::test {
namespace {

using sim::RequestKind;

sim::SimulatorConfig withTiming(bool loconet)
{
    sim::SimulatorConfig config;
    config.timing = loconet ? sim::TimingModel::loconet() : sim::TimingModel::fast();
    return config;
}

class SimulatorLink : public ::testing::TestWithParam<bool> {};

TEST_P(SimulatorLink, Pm01IsAcknowledged)
{
    SimFixture fx(withTiming(GetParam()));
    fx.openPort();
    EXPECT_EQ(fx.ctx.bootLoader.send_pm01(false), kOk);
    EXPECT_EQ(fx.sim.requestCount(RequestKind::Pm01), 1);
    EXPECT_TRUE(fx.sim.violations().empty());
}

TEST_P(SimulatorLink, VersionRequestReportsVersionDateAndArticle)
{
    sim::SimulatorConfig config = withTiming(GetParam());
    config.handheld.article = "40251";
    config.handheld.major = 2;
    config.handheld.minor = 10;
    config.handheld.day = 5;
    config.handheld.month = 1;
    config.handheld.year = 9;
    SimFixture fx(config);
    fx.openPort();
    const BytesRead reply = fx.ctx.bootLoader.QueryDeviceInfo();
    ASSERT_EQ(reply.result, kOk);
    const DeviceInfo info = decodeDeviceInfo(reply.bytes);
    EXPECT_EQ((std::vector<int>{info.major, info.minor, info.day, info.month, info.year}),
              (std::vector<int>{2, 10, 5, 1, 9}));
    EXPECT_EQ(info.article, "40251");
}

// The firmware transfer's way of writing a page and reading it back: 32
// buffer writes (every fourth with the transfer into the flash chip's buffer),
// the page program, then per 64 bytes a flash read and four buffer reads.
constexpr int kPage = 0x300200;
constexpr int kPageRequests = 32 + 1 + 8 * 5;

std::vector<std::uint8_t> blockBytes(int position)
{
    std::vector<std::uint8_t> block(64);
    for (int i = 0; i < 64; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((position * 64 + i * 7 + 0x80) & 0xFF);
    return block;
}

void writePageAndReadBack(SimFixture& fx)
{
    for (int position = 0; position < 8; ++position)
        ASSERT_EQ(fx.ctx.bootLoader.writeBuffer(0x300000 + position * 64, blockBytes(position)), kOk);
    ASSERT_EQ(fx.ctx.bootLoader.write_buf1_to_flash(kPage), kOk);

    for (int position = 0; position < 8; ++position) {
        const BytesRead read = fx.ctx.bootLoader.readFlash(kPage + position * 64, 64);
        ASSERT_EQ(read.result, kOk);
        EXPECT_EQ(read.bytes, blockBytes(position)) << "position " << position;
    }
}

TEST_P(SimulatorLink, PageWrittenThroughTheFlashBufferReadsBack)
{
    SimFixture fx(withTiming(GetParam()));
    fx.openPort();
    writePageAndReadBack(fx);
    EXPECT_EQ(fx.handheld().pageProgramCount(kPage), 1);
    EXPECT_EQ(fx.sim.requestCount(RequestKind::WriteSpiTransfer), 8);
    EXPECT_EQ(fx.sim.requestCount(RequestKind::ReadFlashToSpi), 8);
    EXPECT_EQ(fx.sim.totalRequests(), kPageRequests);
    EXPECT_TRUE(fx.sim.violations().empty());
    EXPECT_TRUE(fx.ui.boxes.empty());
}

struct BusFaultCase {
    const char* name;
    std::function<void(sim::Faults&)> set;
    int extraRequests = 1;
};

class BusFaults : public ::testing::TestWithParam<BusFaultCase> {};

// One fault on LocoNet in the middle of a page write and read-back: a message
// held back by a busy bus (it is written again, both copies reach the
// handheld), a lost echo (written again, the handheld takes both), a lost or
// corrupted answer (the request is sent again). Each costs one request more;
// the page reads back exactly and nothing is reported. The chunk that starts
// a buffer write's transfer never reaches the handheld twice: held back, it
// is waited for; its echo lost, the whole buffer write goes again.
TEST_P(BusFaults, CostOneRequestMoreAndNothingElse)
{
    sim::SimulatorConfig config = withTiming(true);
    GetParam().set(config.faults);
    SimFixture fx(config);
    fx.openPort();
    writePageAndReadBack(fx);
    EXPECT_EQ(fx.sim.totalRequests(), kPageRequests + GetParam().extraRequests);
    EXPECT_TRUE(fx.sim.violations().empty()) << fx.sim.violations().front();
    EXPECT_TRUE(fx.ui.boxes.empty());
}

void holdBack(sim::Faults& f, int nth)
{
    f.delayPcMessageNth = nth;
    f.delayPcMessageSeconds = 0.5;
}

// PC messages 1..32 are the buffer writes (every fourth a transfer), 33 the
// page program, 34 the first flash read, 35 its first buffer read. Messages
// to the PC alternate: the echo of request n is 2n - 1, its answer 2n.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusFaults,
    ::testing::Values(BusFaultCase{"BufferWriteHeldBack", [](sim::Faults& f) { holdBack(f, 2); }},
                      BusFaultCase{"TransferHeldBack", [](sim::Faults& f) { holdBack(f, 4); }, 0},
                      BusFaultCase{"PageProgramHeldBack", [](sim::Faults& f) { holdBack(f, 33); }},
                      BusFaultCase{"BufferReadHeldBack", [](sim::Faults& f) { holdBack(f, 35); }},
                      BusFaultCase{"TransferEchoLost", [](sim::Faults& f) { f.dropEchoNth = 4; }, 4},
                      BusFaultCase{"BufferReadEchoCorrupted", [](sim::Faults& f) { f.corruptBusByteNth = 69; }},
                      BusFaultCase{"BufferReadAnswerLost", [](sim::Faults& f) { f.ignoreRequestNth = 35; }},
                      BusFaultCase{"BufferReadAnswerCorrupted", [](sim::Faults& f) { f.corruptBusByteNth = 70; }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(SimulatorLink, StationUpdateModeRoundTrip)
{
    SimFixture fx(withTiming(GetParam()));
    fx.openPort();
    long long version = 0;
    ASSERT_EQ(fx.ctx.station.query_station_version(version), kOk);
    EXPECT_EQ(version, 1234567890LL);
    ASSERT_EQ(fx.ctx.station.enterUpdateMode(), kOk);
    EXPECT_TRUE(fx.station().inUpdateMode());
    EXPECT_EQ(fx.ctx.station.BootLoaderVersion, 5);
    fx.ctx.station.show_station_text("Update KÖRVO2");
    EXPECT_EQ(fx.station().displayedText(), "Update KÖRVO2");
    ASSERT_EQ(fx.ctx.station.leaveUpdateMode(), kOk);
    EXPECT_FALSE(fx.station().inUpdateMode());
    EXPECT_EQ(fx.station().enterCount(), 1);
    EXPECT_EQ(fx.station().leaveCount(), 1);
    EXPECT_TRUE(fx.sim.violations().empty());
}

TEST_P(SimulatorLink, RestartedHandheldAnnouncesItsLocoAndNewVersion)
{
    sim::SimulatorConfig config = withTiming(GetParam());
    config.handheld.locoAddress = 1234;
    config.handheld.majorAfterRestart = 2;
    config.handheld.minorAfterRestart = 3;
    SimFixture fx(config);
    fx.openPort();
    fx.ctx.bootLoader.restart_handheld();
    const double start = fx.clock.seconds();
    while (fx.ctx.link.locoRequests() == 0 && fx.clock.seconds() - start < 10.0)
        fx.pump.runPending();
    EXPECT_EQ(fx.ctx.link.lastLocoRequestAddress(), 1234);
    EXPECT_NEAR(fx.clock.seconds() - start, 3.0, 0.05);
    const BytesRead reply = fx.ctx.bootLoader.QueryDeviceInfo();
    ASSERT_EQ(reply.result, kOk);
    EXPECT_EQ(decodeDeviceInfo(reply.bytes).major, 2);
    EXPECT_EQ(decodeDeviceInfo(reply.bytes).minor, 3);
    EXPECT_TRUE(fx.sim.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Timing, SimulatorLink, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "LocoNet" : "Instant"; });

} // namespace
} // namespace korvo::test
