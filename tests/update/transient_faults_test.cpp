// Transient faults in a whole update run against the simulator: absorbed
// with the default retries, reported as before without them.
#include "update_run_fixture.h"

#include "update/update_run.h"
#include "text/failure_texts.h"

#include <functional>

namespace korvo::test {
namespace {

// The two expected endings share one test body: `absorbed` picks which set of checks applies, and
// `retries` goes unchanged into `RequestRetries`, where 0 fails a request at its first time-out.
struct RunFaultCase {
    const char* name;
    int retries;
    std::function<void(sim::Faults&)> fault;
    bool absorbed;
};

class TransientFaultsInARun : public UpdateRunTest, public ::testing::WithParamInterface<RunFaultCase> {
protected:
    // When the PC last wrote a message before `time`.
    double lastWriteBefore(double time)
    {
        // -1.0 stays when the PC wrote nothing before `time`. Later matches overwrite earlier
        // ones, so the result is the latest write only while the traffic is recorded in time
        // order.
        double last = -1.0;
        for (const auto& record : sim().traffic()) {
            if (record.fromPc && record.time < time)
                last = record.time;
        }
        return last;
    }
};

TEST_P(TransientFaultsInARun, AreAbsorbedOrReportedAsWithoutRetries)
{
    const auto& c = GetParam();
    c.fault(config.faults);
    start();
    ctx().device.RequestRetries = c.retries;
    std::vector<std::pair<std::string, double>> timeouts;
    // The clock is read as the box appears, because after the run it would also include whatever
    // followed the time-out.
    ui().onBox = [&](const RecordedBox& box) {
        if (box.title == "Timeout")
            timeouts.emplace_back(box.prompt, fx->clock.seconds());
    };
    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    EXPECT_EQ(ui().countBoxes("Message kann nicht gesendet werden!"), 0);
    if (c.absorbed) {
        EXPECT_TRUE(outcome.reachedEnd);
        EXPECT_TRUE(outcome.firmwareConfirmed);
        EXPECT_EQ(flashImage(), funkImage);
        EXPECT_TRUE(timeouts.empty());
        // `front()` is evaluated only when the expectation fails, so an empty list is never
        // accessed.
        EXPECT_TRUE(sim().violations().empty()) << sim().violations().front();
        return;
    }
    // The box of the command that got no answer, 2 s after it was written, and the run stops.
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts[0].first, handheldTimeoutPrompt("write_to_spibuf"));
    // A command written at 12.000 s whose box appears at 14.003 s gives 2.003, inside the window
    // checked below.
    const double waited = timeouts[0].second - lastWriteBefore(timeouts[0].second);
    EXPECT_GT(waited, 2.0);
    EXPECT_LT(waited, 2.01);
    EXPECT_NE(outcome.firmwareResult, kOk);
    EXPECT_FALSE(outcome.firmwareConfirmed);
}

void unansweredBufferWrite(sim::Faults& f)
{
    // With three chunk writes a block, the 50th is the second chunk of block 16, counting from 0:
    // writes 1 to 48 fill blocks 0 to 15.
    f.ignoreRequestKind = static_cast<int>(sim::RequestKind::WriteSpi);
    f.ignoreNth = 50;
}

// The lost echo and the held-back message are absorbed even with 0 retries, so neither may depend
// on a request being repeated.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransientFaultsInARun,
    ::testing::Values(RunFaultCase{"UnansweredBufferWrite", 2, unansweredBufferWrite, true},
                      RunFaultCase{"UnansweredBufferWriteWithoutRetries", 0, unansweredBufferWrite, false},
                      RunFaultCase{"LostEchoWithoutRetries", 0, [](sim::Faults& f) { f.dropEchoNth = 300; }, true},
                      RunFaultCase{"HeldBackMessageWithoutRetries", 0,
                                   [](sim::Faults& f) {
                                       // Half a second stays well below the 2 s after which an
                                       // unanswered command is reported.
                                       f.delayPcMessageNth = 300;
                                       f.delayPcMessageSeconds = 0.5;
                                   },
                                   true},
                      RunFaultCase{"CorruptedAnswer", 2, [](sim::Faults& f) { f.corruptBusByteNth = 600; }, true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace korvo::test
