// A layout in use: other throttles, modules and the layout software send
// their own messages while the update runs. An answer is taken only for the
// request it answers by what the bus says; where it cannot tell, the request
// is asked again.
#include "link_fixture.h"

#include "commands/boot_loader.h"
#include "commands/command_station.h"
#include "commands/result.h"
#include "loconet/message_forms.h"

#include <map>
#include <vector>

namespace korvo::test {
namespace {

constexpr std::array<std::uint8_t, 20> kZeroChunk{};

auto& ack = LinkFixture::ack;
auto& dataReply = LinkFixture::dataReply;

// Another throttle's DCC immediate packet (a function of F9..F28).
const Bytes kOtherThrottlesPacket =
    LinkFixture::withChecksum({0xED, 0x0B, 0x7F, 0x34, 0x05, 0x03, 0x22, 0x11, 0x00, 0x00});


// Another device's peer transfer of 16 bytes.
Bytes peerTransfer16()
{
    std::vector<int> m(15, 0x11);
    m[0] = 0xE5;
    m[1] = 0x10;
    return LinkFixture::withChecksum(m);
}

// What comes back from the bus after a write (by its number, from 1): each
// message after its delay; "echo" stands for the written message itself.
struct Arrival {
    double after;
    Bytes message;  // empty: the echo
};

class SharedBus : public LinkFixture {
protected:
    SharedBus()
    {
        port.onWrite = [this](const Bytes& bytes) {
            const auto it = script.find(static_cast<int>(port.writes.size()));
            const auto& arrivals = it != script.end() ? it->second : fallback;
            for (const auto& arrival : arrivals)
                port.receive(arrival.message.empty() ? bytes : arrival.message, arrival.after);
        };
    }

    std::map<int, std::vector<Arrival>> script;
    std::vector<Arrival> fallback{{0.002, {}}, {0.004, ack(127)}};
};

struct WhoAnswersCase {
    const char* name;
    std::vector<Arrival> beforeTheRequest;  // on the bus before the request is placed
    std::vector<Arrival> firstWrite;
    std::size_t writes;                     // the request's writes in all
    double firstWrittenAtLeast;             // seconds
    int askedAgain;
};

class WhoAnswersWhom : public SharedBus, public ::testing::WithParamInterface<WhoAnswersCase> {};

// An acknowledgement names the opcode it answers, not the device: while
// another device's 0xED owes one, an acknowledgement completes nothing of
// ours, and ours is asked again once the other one is settled. Ours is not
// written while another device's request waits for its acknowledgement.
TEST_P(WhoAnswersWhom, AnAcknowledgementCompletesOursOnlyWhenNoOtherIsOwed)
{
    const auto& c = GetParam();
    for (const auto& arrival : c.beforeTheRequest)
        port.receive(arrival.message, arrival.after);
    runFor(0.001);
    script[1] = c.firstWrite;
    EXPECT_EQ(ctx.bootLoader.move_spibuf_to_buf1(0x120000), kOk);
    ASSERT_EQ(port.writes.size(), c.writes);
    EXPECT_GE(port.writes[0].first, c.firstWrittenAtLeast);
    for (const auto& [time, bytes] : port.writes)
        EXPECT_EQ(bytes, port.writes.front().second) << "only our request, asked again as it is";
    EXPECT_EQ(ctx.link.counters().askedAgain, c.askedAgain);
    EXPECT_EQ(ctx.link.counters().requestRetries, 0);
    EXPECT_TRUE(ui.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhoAnswersWhom,
    ::testing::Values(
        // Ours alone on the bus: its acknowledgement.
        WhoAnswersCase{"Quiet", {}, {{0.002, {}}, {0.004, ack(127)}}, 1, 0.0, 0},
        // The other packet after our echo: two acknowledgements, either could
        // be ours; alike, each request has had its own.
        WhoAnswersCase{"ForeignAfterOurEcho",
                       {},
                       {{0.002, {}}, {0.003, kOtherThrottlesPacket}, {0.005, ack(127)}, {0.007, ack(127)}},
                       1, 0.0, 0},
        // It won the bus before our message did.
        WhoAnswersCase{"ForeignBeforeOurEcho",
                       {},
                       {{0.001, kOtherThrottlesPacket}, {0.003, {}}, {0.005, ack(127)}, {0.007, ack(127)}},
                       1, 0.0, 0},
        // Two other packets: three acknowledgements, ours not known.
        WhoAnswersCase{"TwoForeignAroundOurs",
                       {},
                       {{0.001, kOtherThrottlesPacket}, {0.003, {}}, {0.004, kOtherThrottlesPacket},
                        {0.005, ack(127)}, {0.007, ack(127)}, {0.009, ack(127)}},
                       2, 0.0, 1},
        // Our request was lost: the station's acknowledgement of the other
        // packet must not complete it (the page copy never happened).
        WhoAnswersCase{"OursLostTheOtherAnswered",
                       {},
                       {{0.002, {}}, {0.003, kOtherThrottlesPacket}, {0.006, ack(127)}},
                       2, 0.0, 1},
        // On the bus before ours: ours waits for its acknowledgement ...
        WhoAnswersCase{"ForeignOwedBeforeOurs",
                       {{0.0, kOtherThrottlesPacket}, {0.05, ack(127)}},
                       {{0.002, {}}, {0.004, ack(127)}},
                       1, 0.05, 0},
        // ... or until no acknowledgement can be taken for it any more.
        WhoAnswersCase{"ForeignNeverAnswered",
                       {{0.0, kOtherThrottlesPacket}},
                       {{0.002, {}}, {0.004, ack(127)}},
                       1, kForeignAnswerSeconds, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// The station answers the boot-loader version with it; another throttle's
// packet gets 127. Two different acknowledgements: which is ours is not
// known, so the version is asked again (it is what switches the station back).
TEST_F(SharedBus, DifferentAcknowledgementsAskAgain)
{
    script[1] = {{0.002, {}}, {0.004, ack(kAckUpdateModeOn)}};
    script[2] = {{0.002, {}}, {0.003, kOtherThrottlesPacket}, {0.005, ack(127)}, {0.007, ack(5)}};
    script[3] = {{0.002, {}}, {0.004, ack(5)}};
    EXPECT_EQ(ctx.station.enterUpdateMode(), kOk);
    EXPECT_EQ(ctx.station.BootLoaderVersion, 5);
    EXPECT_EQ(port.writes.size(), 3u);
    EXPECT_EQ(ctx.link.counters().askedAgain, 1);
}

// A message that does not have the awaited answer's form, or carries another
// code, is somebody else's: it neither completes the request nor uses up the
// answer it is owed.
TEST_F(SharedBus, OnlyTheAnswersFormCompletesARequest)
{
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
    };
    const std::vector<Case> cases{
        {"a 16-byte peer transfer first", {{0.002, {}}, {0.003, peerTransfer16()}, {0.006, dataReply(0x20)}}},
        {"a 15-byte peer transfer first",
         {{0.002, {}}, {0.003, withChecksum({0xE5, 0x0F, 1, 2, 3, 7, 0, 0, 0, 0, 0, 0, 0, 0})}, {0.006, dataReply(0x20)}}},
        {"an acknowledgement first", {{0.002, {}}, {0.003, ack(127)}, {0.006, dataReply(0x20)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        script[static_cast<int>(port.writes.size()) + 1] = c.arrivals;
        const BytesRead read = ctx.bootLoader.read_spibuf(20);
        EXPECT_EQ(read.result, kOk);
        ASSERT_EQ(read.bytes.size(), 20u);
        EXPECT_EQ(read.bytes[0], 0x20);
        runFor(0.05);
    }
    EXPECT_EQ(port.writes.size(), cases.size());
    EXPECT_EQ(ctx.link.counters().requestRetries, 0);
}

TEST_F(SharedBus, AnotherCodeBeforeTheAcceptanceLeavesTheAnswerOwed)
{
    script[1] = {{0.002, {}},
                 {0.003, withChecksum({0xB4, 0x3F, 0x7F})},  // answers another opcode
                 {0.004, ack(0)},
                 {0.006, ack(127)}};
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kOk);
    EXPECT_NEAR(clock.seconds(), 0.006, 1e-6);
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_TRUE(ui.boxes.empty());
}

// The station's version comes as a 15-byte peer transfer with command 9;
// another command in the same form is another device's.
TEST_F(SharedBus, StationVersionIsTheShortAnswerWithItsCommand)
{
    fallback = {{0.002, {}},
                {0.003, withChecksum({0xE5, 0x0F, 0x01, 0x50, 0x42, 0x07, 0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0, 0})},
                {0.005, withChecksum({0xE5, 0x0F, 0x01, 0x50, 0x42, 0x09, 0x00, 0x42, 0x12, 0x34, 0x56, 0x78, 0, 0})}};
    long long version = 0;
    EXPECT_EQ(ctx.station.query_station_version(version), kOk);
    EXPECT_EQ(version, 4212345678LL);
}

// Display messages placed while an answer is still owed wait behind it, in
// their order; none replaces another.
TEST_F(SharedBus, MessagesPlacedDuringAHoldAllGoOut)
{
    ctx.device.RequestRetries = 0;
    script[1] = {{0.002, {}}};  // no answer: still owed for a while after the request failed
    fallback = {{0.002, {}}};
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kFailed);
    std::vector<std::vector<int>> display;
    for (int text = 1; text <= 3; ++text) {
        std::vector<int> message(30, 0);
        message[0] = 0xED;
        message[1] = 0x1F;
        message[6] = text;
        display.push_back(message);
    }
    for (const auto& message : display) {
        place(message);
        runFor(0.5);
    }
    runFor(3.0);
    ASSERT_EQ(port.writes.size(), 4u);
    for (std::size_t i = 0; i < display.size(); ++i)
        EXPECT_EQ(port.writes[i + 1].second, withChecksum(display[i])) << i;
    EXPECT_GT(port.writes[1].first, 2.0);
}

// Two requests in a row unanswered: the handheld is gone, whatever other
// devices said meanwhile.
TEST_F(SharedBus, OtherDevicesMessagesAreNoSignOfTheHandheld)
{
    ctx.device.RequestRetries = 0;
    fallback = {{0.002, {}}, {0.5, withChecksum({0xA0, 0x05, 0x20})}, {0.9, withChecksum({0xB2, 0x11, 0x40})}};
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kFailed);
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(20, kZeroChunk, 0), kHandheldGone);
    EXPECT_TRUE(ctx.bootLoader.handheldGone());
}

// The chunk that starts a buffer write's transfer runs it from bytes the chip
// has since replaced: when its answer is lost the whole buffer write goes
// again, never that chunk alone.
TEST_F(SharedBus, ALostTransferAnswerSendsTheWholeBufferWriteAgain)
{
    ctx.device.RequestRetries = 1;
    script[2] = {{0.002, {}}};  // the transfer chunk: no answer
    const std::vector<std::uint8_t> bytes(30, 0x5A);
    EXPECT_EQ(ctx.bootLoader.writeBuffer(0x120000, bytes), kOk);
    ASSERT_EQ(port.writes.size(), 4u);
    EXPECT_EQ(port.writes[2].second, port.writes[0].second);
    EXPECT_EQ(port.writes[3].second, port.writes[1].second);
    EXPECT_NE(port.writes[1].second, port.writes[0].second);
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
} // namespace korvo::test
