// Transient faults on the fake port: a request whose answer got lost is sent
// again, and an answer is only ever taken for the request it answers.
#include "link_fixture.h"

#include "commands/boot_loader.h"
#include "commands/result.h"
#include "loconet/message_forms.h"
#include "platform/stop_request.h"
#include "text/failure_texts.h"

#include <functional>
#include <map>

namespace korvo::test {
namespace {

constexpr std::array<std::uint8_t, 20> kZeroChunk{};

auto& ack = LinkFixture::ack;
auto& dataReply = LinkFixture::dataReply;


// When the echo of a written message comes and when (if at all) an answer.
struct Reply {
    double echoAfter = 0.002;   // < 0: no echo
    double answerAfter = 0.004; // < 0: no answer
    Bytes answer = ack(127);
};

// A device on the fake port whose echoes and answers follow a script, by the
// number of the write (from 1); unscripted writes get `fallback`. Every box
// is recorded with its time.
class TransientFaults : public LinkFixture {
protected:
    TransientFaults()
    {
        port.onWrite = [this](const Bytes& bytes) {
            const auto it = script.find(static_cast<int>(port.writes.size()));
            const Reply reply = it != script.end() ? it->second : fallback;
            if (reply.echoAfter >= 0)
                port.receive(bytes, reply.echoAfter);
            if (reply.answerAfter >= 0)
                port.receive(reply.answer, reply.answerAfter);
        };
        ui.onBox = [this](const RecordedBox& box) { boxTimes.emplace_back(box.prompt, clock.seconds()); };
    }

    std::map<int, Reply> script;
    Reply fallback;
    std::vector<std::pair<std::string, double>> boxTimes;
};

struct PersistentCase {
    const char* name;
    int retries;
    bool echoed;                        // the bus takes the request, the handheld stays silent
    std::size_t writes;
    std::vector<std::string> boxes;
    double boxesAfter;                  // seconds, all of them a moment later
};

class PersistentFaults : public TransientFaults, public ::testing::WithParamInterface<PersistentCase> {};

// A fault that stays is reported with the boxes of a single attempt; with no
// retries at the times of a single attempt, too.
TEST_P(PersistentFaults, AreReportedWithTheOldBoxesAfterEveryAttempt)
{
    const auto& c = GetParam();
    ctx.device.RequestRetries = c.retries;
    fallback = Reply{c.echoed ? 0.002 : -1.0, -1.0, {}};
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kFailed);
    EXPECT_EQ(port.writes.size(), c.writes);
    for (const auto& [time, bytes] : port.writes)
        EXPECT_EQ(bytes, port.writes.front().second);
    ASSERT_EQ(boxTimes.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        EXPECT_EQ(boxTimes[i].first, c.boxes[i]);
        EXPECT_GT(boxTimes[i].second, c.boxesAfter);
        EXPECT_LT(boxTimes[i].second, c.boxesAfter + 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersistentFaults,
    ::testing::Values(
        PersistentCase{"SilentHandheldNoRetries", 0, true, 1, {handheldTimeoutPrompt("write_to_spibuf")}, 2.0},
        PersistentCase{"SilentHandheldOneRetry", 1, true, 2, {handheldTimeoutPrompt("write_to_spibuf")}, 4.0},
        PersistentCase{"SilentHandheldTwoRetries", 2, true, 3, {handheldTimeoutPrompt("write_to_spibuf")}, 6.0},
        // Four copies for the echo, and no retry: nothing reached the handheld.
        PersistentCase{"NoEchoNoRetries", 0, false, 4, {"Message kann nicht gesendet werden!", handheldTimeoutPrompt("write_to_spibuf")}, 2.0},
        PersistentCase{"NoEchoTwoRetries", 2, false, 4, {"Message kann nicht gesendet werden!", handheldTimeoutPrompt("write_to_spibuf")}, 2.0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TransientFaults, LostAnswerIsAbsorbedBySendingTheRequestAgain)
{
    script[1] = Reply{0.002, -1.0, {}};
    const double start = clock.seconds();
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kOk);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1].second, port.writes[0].second);
    EXPECT_GT(port.writes[1].first - start, 2.0);
    EXPECT_EQ(ctx.link.counters().requestRetries, 1);
}

// A stop during an attempt lets that attempt end, but sends nothing again
// and shows no box.
TEST_F(TransientFaults, StopDuringAnAttemptRefusesItsRetry)
{
    StopRequest stop;
    ctx.link.setStopRequest(&stop);
    fallback = Reply{0.002, -1.0, {}};
    pump.scheduleIn(1.0, [&stop] { stop.request(); });
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kStopped);
    EXPECT_TRUE(ctx.link.lastRequestRefused());
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_TRUE(ui.boxes.empty());
    ctx.link.setStopRequest(nullptr);
}

// The first attempt's answer comes late, after its limit, while the second
// attempt is on its way: the second attempt's answer completes the request,
// and the next request waits until the late one has come, so that it is not
// taken for the next request's answer (which the handheld does not give).
TEST_F(TransientFaults, LateAnswerOfAnEarlierAttemptIsAwaitedAndNotTakenForTheNextRequest)
{
    ctx.device.RequestRetries = 1;
    script[1] = Reply{0.002, 2.5, ack(127)};
    script[2] = Reply{0.002, 0.005, ack(127)};
    fallback = Reply{0.002, -1.0, {}};
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kOk);
    EXPECT_LT(clock.seconds(), 2.1);
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(20, kZeroChunk, 0), kFailed);
    ASSERT_GE(port.writes.size(), 3u);
    EXPECT_GE(port.writes[2].first, 2.5);
    EXPECT_EQ(ctx.link.counters().waitsForOwedAnswers, 1);
    EXPECT_EQ(ctx.link.counters().answersDropped, 1);
    EXPECT_EQ(ui.countBoxes(handheldTimeoutPrompt("write_to_spibuf")), 1);
}

// The answer limit runs from the echo: a request held back by a busy bus for
// 1.9 s is answered 2 ms after its echo and completes without a retry.
TEST_F(TransientFaults, AnswerLimitRunsFromTheEcho)
{
    script[1] = Reply{1.9, 3.8, ack(127)};   // answered 1.9 s after the echo
    for (int copy = 2; copy <= 4; ++copy)
        script[copy] = Reply{-1.0, -1.0, {}};  // the copies stay held behind it
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kOk);
    EXPECT_NEAR(clock.seconds(), 3.8, 1e-6);
    EXPECT_EQ(ctx.link.counters().requestRetries, 0);
    EXPECT_TRUE(ui.boxes.empty());
}

// The first copy's echo got lost, but the handheld took the copy and answered
// it before the link wrote the second one: only the second copy's answer
// counts, the next request gets none.
TEST_F(TransientFaults, AnswerBeforeTheEchoIsNotTaken)
{
    ctx.device.RequestRetries = 0;
    script[1] = Reply{-1.0, 0.004, ack(127)};
    script[2] = Reply{0.002, 0.006, ack(127)};
    fallback = Reply{0.002, -1.0, {}};
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kOk);
    EXPECT_EQ(ctx.link.counters().echoResends, 1);
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(20, kZeroChunk, 0), kFailed);
    EXPECT_EQ(ctx.link.counters().answersDropped, 1);
    EXPECT_EQ(ui.countBoxes(handheldTimeoutPrompt("write_to_spibuf")), 1);
    EXPECT_EQ(ui.countBoxes("Message kann nicht gesendet werden!"), 0);
}

// A busy bus holds the first copy back for 0.5 s: the link writes a second
// one at 0.4 s, both reach the handheld and both are answered. The next
// request is written only after the second copy's answer, which is not taken
// for its answer (it would give buffer bytes 0..19 for 20..39).
TEST_F(TransientFaults, AnswerToAnExtraCopyIsNotTakenForTheNextRequest)
{
    script[1] = Reply{0.5, 0.502, dataReply(0x10)};    // the request to offset 0, written at 0
    script[2] = Reply{0.12, 0.16, dataReply(0x10)};    // its copy, written at 0.4
    script[3] = Reply{0.028, 0.098, dataReply(0x40)};  // the request to offset 20, written at 0.502
    const BytesRead first = ctx.bootLoader.read_spibuf(0);
    EXPECT_EQ(first.result, kOk);
    EXPECT_NEAR(clock.seconds(), 0.502, 1e-9);
    ASSERT_EQ(first.bytes.size(), 20u);
    EXPECT_EQ(first.bytes[0], 0x10);
    const BytesRead second = ctx.bootLoader.read_spibuf(20);
    EXPECT_EQ(second.result, kOk);
    ASSERT_EQ(second.bytes.size(), 20u);
    EXPECT_EQ(second.bytes[0], 0x40);
    ASSERT_EQ(port.writes.size(), 3u);
    EXPECT_NEAR(port.writes[2].first, 0.56, 1e-9);
    EXPECT_NEAR(clock.seconds(), 0.658, 1e-9);
    EXPECT_EQ(ctx.link.counters().extraCopiesEchoed, 1);
    EXPECT_EQ(ctx.link.counters().answersDropped, 1);
    EXPECT_TRUE(ui.boxes.empty());
}

// A busy bus holds a request back for 1.95 s; the link has written three more
// copies meanwhile (at 0.4, 0.8, 1.2 s), which follow it: the last one comes
// back at 2.01 s, after the first copy's echo limit but within its own, and
// the handheld answers each copy. The next request goes out only after the
// last copy's answer, which is not taken for its own (a page copy the
// handheld never made would let a page be programmed with the buffer of the
// page before).
TEST_F(TransientFaults, ACopyEchoedAfterTheFirstCopysEchoLimitStillOwesItsAnswer)
{
    ctx.device.RequestRetries = 0;
    script[1] = Reply{1.95, 1.952, ack(127)};
    script[2] = Reply{1.57, 1.572, ack(127)};
    script[3] = Reply{1.19, 1.192, ack(127)};
    script[4] = Reply{0.81, 0.86, ack(127)};
    fallback = Reply{0.002, -1.0, {}};
    EXPECT_EQ(ctx.bootLoader.write_buf1_to_flash(0xFC200), kOk);
    EXPECT_EQ(ctx.link.counters().echoResends, 3);
    EXPECT_EQ(ctx.bootLoader.move_spibuf_to_buf1(0xFC400), kFailed);
    ASSERT_EQ(port.writes.size(), 5u);
    EXPECT_GE(port.writes[4].first, 2.06);
    EXPECT_EQ(ctx.link.counters().extraCopiesEchoed, 3);
    EXPECT_EQ(ui.countBoxes(handheldTimeoutPrompt("move_spibuf_to_buf1")), 1);
}

// A slow reader gets the echo and an answer that does not complete the request
// (the station's 127 before its confirmation) in one read. The request was on
// LocoNet and keeps waiting for the rest of its answer; it is not taken for
// one that never came back.
TEST_F(TransientFaults, EchoAndAPartialAnswerInOneReadKeepTheRequestWaiting)
{
    ctx.device.RequestRetries = 0;
    script[1] = Reply{0.002, 0.002, ack(127)};
    Request request;
    request.message.bytes[0] = 0xB2;
    request.message.bytes[1] = 0x01;
    request.message.lastIndex = 2;
    request.message.kind = "entry";
    request.answer = AnswerKind::Acknowledgement;
    request.completes = [](const Bytes& answer) { return answer[2] == 1; };
    request.otherMessage = [](const Bytes&) { return true; };
    port.receive(ack(127), 0.3);  // the rest of the answer, owed by no attempt
    const Exchanged exchanged = ctx.link.exchange(request, "entry");
    EXPECT_EQ(exchanged.status, ExchangeStatus::Answered);
    EXPECT_NEAR(clock.seconds(), 0.3, 1e-6);
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
} // namespace korvo::test
