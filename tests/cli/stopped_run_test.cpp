// A run stopped as SIGINT stops the command line: on virtual time against the
// simulator, with the stop requested while a request is on its way.
#include "app/main_commands.h"
#include "cli/exit_status.h"
#include "cli/stop_report.h"
#include "demo_package.h"
#include "package/package_index.h"
#include "package_files.h"
#include "platform/stop_request.h"
#include "text/failure_texts.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvo::test {
namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class StoppedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::DemoPackageOptions options;
        options.textStep = 64;
        options.characterCount = 2;
        package = sim::writeDemoPackage(folder.path(), options);
        sim::SimulatorConfig config;
        config.timing = sim::TimingModel::loconet(); // time passes while a request is on its way
        config.station.versionDigits = "4212345678"; // a station this run puts into its update mode
        config.handheld.majorAfterRestart = package.major;
        config.handheld.minorAfterRestart = package.minor;
        fx = std::make_unique<SimFixture>(config);
        LoadPackageIndex(fx->ctx.package, fx->ctx.ui, fx->ctx.decimalSeparator, package.indexPath);
        stop = std::make_unique<StopRequest>();
        requestsAtStop = -1;
    }

    // Stops the run shortly after the first status text that holds
    // `trigger`: the stop comes while the next request waits for its answer.
    int runStoppedAt(const char* trigger)
    {
        fx->ctx.link.setStopRequest(stop.get());
        fx->ui.onStatus = [this, trigger](const std::string& status) {
            if (requestsAtStop < 0 && status.find(trigger) != std::string::npos) {
                requestsAtStop = 0;
                fx->pump.scheduleIn(0.001, [this] {
                    stop->request();
                    stoppedAt = fx->clock.seconds();
                    requestsAtStop = fx->sim.totalRequests();
                });
            }
        };
        last = StartUpdate(fx->ctx);
        fx->ui.onStatus = nullptr;
        return exitStatusFor(last);
    }

    int runAgain()
    {
        fx->ctx.link.setStopRequest(nullptr);
        fx->ui.boxes.clear();
        return exitStatusFor(StartUpdate(fx->ctx));
    }

    TempFolder folder;
    sim::DemoPackage package;
    std::unique_ptr<SimFixture> fx;
    std::unique_ptr<StopRequest> stop;
    int requestsAtStop = -1;
    double stoppedAt = 0;
    UpdateButtonOutcome last;
};

TEST_F(StoppedRun, StationSwitchedBackAndASecondRunCompletes)
{
    struct Case {
        const char* trigger;       // the status text after which the stop comes
        const char* step;          // where the run reports it stopped
        const char* nextRun;       // what the closing lines promise
    } cases[] = {
        {"40%", "TransferFirmware: Block ", "Bootloader"},
        {"Sprache:2", "UploadData: ", "unvollständig geladen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        SetUp();
        ASSERT_EQ(runStoppedAt(c.trigger), kExitInterrupted);
        ASSERT_GT(requestsAtStop, 0);
        // The request on its way reached the handheld and was answered; after
        // it only the station's leave request went out, and no box told of a failure.
        EXPECT_EQ(fx->sim.totalRequests() - requestsAtStop, 2);
        EXPECT_EQ(fx->station().leaveCount(), 1);
        EXPECT_FALSE(fx->station().inUpdateMode());
        EXPECT_FALSE(fx->sim.isOpen());
        EXPECT_TRUE(fx->ui.boxes.empty() || fx->ui.boxes.back().title != "Timeout");
        EXPECT_EQ(fx->ui.countBoxes(firmwareOutputFailedPrompt("1")), 0);
        EXPECT_TRUE(last.run.stopped);
        EXPECT_TRUE(startsWith(last.run.failure, c.step)) << last.run.failure;
        const std::string closing = stoppedRunText(last.run, "SIGINT");
        EXPECT_TRUE(startsWith(closing, "Angehalten durch SIGINT: ")) << closing;
        EXPECT_NE(closing.find(c.nextRun), std::string::npos) << closing;
        EXPECT_FALSE(sim::checkFlashAgainstPackage(fx->handheld().flash(), package).empty());

        EXPECT_EQ(runAgain(), kExitSuccess);
        EXPECT_EQ(sim::checkFlashAgainstPackage(fx->handheld().flash(), package), std::vector<std::string>{});
        EXPECT_FALSE(fx->station().inUpdateMode());
    }
}

// A stop while the restarted handheld is awaited ends that wait at once
// instead of after its 70 s and the question whether to wait on.
TEST_F(StoppedRun, TheWaitForTheRestartedHandheldEnds)
{
    fx->sim.faults().neverAnnounce = true;
    ASSERT_EQ(runStoppedAt("##"), kExitInterrupted);
    EXPECT_EQ(fx->ui.countBoxes("KORVO2 meldet sich nicht zurück!\r     weiter warten?     "), 0);
    EXPECT_LT(fx->clock.seconds() - stoppedAt, 1.0) << "only the station's leave request after the stop";
    EXPECT_EQ(last.run.failure, "TransferFirmware: nach dem Neustart: Warten auf die Anmeldung des Handreglers: "
                                "angehalten, nicht gesendet");
    EXPECT_FALSE(fx->station().inUpdateMode());
}

} // namespace
} // namespace korvo::test
