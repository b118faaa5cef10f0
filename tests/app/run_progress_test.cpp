#include "app/context.h"
#include "app/main_commands.h"
#include "app/run_progress.h"
#include "update/run_verdict.h"
#include "demo_package.h"
#include "commands/flash_map.h"
#include "package/package_index.h"
#include "upload/data_blocks.h"
#include "package_files.h"
#include "scripted_ui.h"
#include "sim_fixture.h"
#include "test_port.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvo::test {
namespace {

// Records the progress the tracker reports, with the virtual time of each report.
class ProgressRecorder : public ScriptedUserInterface {
public:
    explicit ProgressRecorder(const Clock& clock) : clock_(clock) {}
    void setProgress(const RunProgress& progress) override { reports.push_back({clock_.seconds(), progress}); }

    struct Report {
        double at;
        RunProgress progress;
    };
    std::vector<Report> reports;

private:
    const Clock& clock_;
};

// A whole update of the demo package against the simulator with LocoNet's
// timing, seen through the tracker.
class RunProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::DemoPackageOptions options;
        options.textStep = 16;
        package = sim::writeDemoPackage(folder.file("package"), options);
        sim::SimulatorConfig config;
        config.timing = sim::TimingModel::loconet();
        config.handheld.majorAfterRestart = package.major;
        config.handheld.minorAfterRestart = package.minor;
        simulator = std::make_unique<sim::Simulator>(scheduler, config);
        ctx = std::make_unique<Context>(clock, pump, *simulator, tracker);
        tracker.watch(&ctx->package, &ctx->device.VerifyData, &ctx->bootLoader.pageCounts());
        ctx->settings.InterfaceType = "3";
        ctx->settings.ComPortNr = kTestPortText;
        simulator->setReceiveHandler([this] { ctx->link.receiveWaitingBytes(); });
        LoadPackageIndex(ctx->package, ctx->ui, ctx->decimalSeparator, package.indexPath);
    }

    std::vector<std::string> phases() const
    {
        std::vector<std::string> result;
        for (const auto& report : recorder.reports) {
            if (result.empty() || result.back() != report.progress.phase)
                result.push_back(report.progress.phase);
        }
        return result;
    }

    TempFolder folder;
    sim::DemoPackage package;
    VirtualClock clock;
    VirtualEventPump pump{clock};
    PumpScheduler scheduler{pump};
    ProgressRecorder recorder{clock};
    RunProgressTracker tracker{recorder, clock};
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<Context> ctx;
};

TEST_F(RunProgressTest, PhasesPercentAndTimeLeftOfAWholeRun)
{
    const UpdateButtonOutcome outcome = StartUpdate(*ctx);
    ASSERT_TRUE(outcome.run.firmwareConfirmed);
    ASSERT_EQ(outcome.run.uploadResult, kOk);
    const double end = clock.seconds();

    // The simulated command station (version 12...) is put into its update mode.
    std::vector<std::string> expected{"Verbindung", "Zentrale Update-Modus", "Handregler erkennen",
                                      "Firmware schreiben", "Handregler startet neu"};
    for (int language = 0; language < kLanguageCount; ++language)
        expected.push_back("Daten: Sprache " + languageName(language) + " " +
                           std::to_string(language + 1) + "/11");
    for (const char* phase : {"Symbole", "Symbolzuordnung", "Weichenliste", "Konfiguration", "fertig"})
        expected.push_back(phase);
    EXPECT_EQ(phases(), expected);

    // The percent of the whole run only grows, and ends at 100.
    int last = 0;
    for (const auto& report : recorder.reports) {
        EXPECT_GE(report.progress.percent, last) << report.progress.phase;
        last = report.progress.percent;
    }
    EXPECT_EQ(recorder.reports.back().progress.percent, 100);
    EXPECT_FALSE(recorder.reports.back().progress.running);
    EXPECT_LT(recorder.reports.back().progress.secondsLeft, 0);

    // The firmware is about half the bus time of a package with every 16th
    // text whose data pages are read back.
    const auto firstOf = [this](const std::string& phase) {
        return *std::find_if(recorder.reports.begin(), recorder.reports.end(),
                             [&](const auto& r) { return r.progress.phase == phase; });
    };
    EXPECT_LT(firstOf("Firmware schreiben").progress.percent, 5);
    EXPECT_GT(firstOf("Handregler startet neu").progress.percent, 45);

    // Once the run has worked on the bus for a while, the time left is there
    // and comes close to what the run then really took (the restart wait is
    // not bus time, so it is allowed to be short by that).
    int estimates = 0;
    for (const auto& report : recorder.reports) {
        if (report.progress.secondsLeft < 0 || report.progress.percent < 20 || report.progress.percent > 90)
            continue;
        ++estimates;
        const double actual = end - report.at;
        EXPECT_GT(report.progress.secondsLeft, 0.6 * actual) << report.progress.phase << " " << report.progress.percent;
        EXPECT_LT(report.progress.secondsLeft, 1.3 * actual) << report.progress.phase << " " << report.progress.percent;
    }
    EXPECT_GT(estimates, 50);
    const auto dataWithTimeLeft = std::count_if(recorder.reports.begin(), recorder.reports.end(), [](const auto& r) {
        return r.progress.phase.rfind("Daten:", 0) == 0 && r.progress.secondsLeft >= 0;
    });
    EXPECT_GT(dataWithTimeLeft, 0);
}

// A second run of the same package leaves every page as it is: their programs
// and read-backs leave the time still to come, the pages to come are expected
// to be left as well, and the time left keeps close to what the run then
// really took; the percent still only grows and ends at 100.
TEST_F(RunProgressTest, PagesLeftAsTheyWereLeaveTheTimeStillToCome)
{
    ASSERT_TRUE(StartUpdate(*ctx).run.firmwareConfirmed);
    recorder.reports.clear();
    const double start = clock.seconds();
    const UpdateButtonOutcome again = StartUpdate(*ctx);
    ASSERT_EQ(again.run.uploadResult, kOk);
    ASSERT_EQ(again.run.pagesWritten, 0);
    ASSERT_GT(again.run.pagesUnchanged, 100);
    const double end = clock.seconds();

    int last = 0;
    int estimates = 0;
    for (const auto& report : recorder.reports) {
        EXPECT_GE(report.progress.percent, last) << report.progress.phase;
        last = report.progress.percent;
        if (report.progress.secondsLeft < 0 || report.progress.percent < 20 || report.progress.percent > 90)
            continue;
        ++estimates;
        const double actual = end - report.at;
        EXPECT_GT(report.progress.secondsLeft, 0.6 * actual) << report.progress.phase << " " << report.progress.percent;
        EXPECT_LT(report.progress.secondsLeft, 1.3 * actual) << report.progress.phase << " " << report.progress.percent;
    }
    EXPECT_GT(estimates, 20);
    EXPECT_EQ(recorder.reports.back().progress.percent, 100);
    EXPECT_LT(end - start, 0.7 * (start - 0)) << "the second run is the shorter one";
}

// The time left is the bus time still to come at the pace of the bus work
// so far; a box that waits for the user is no bus work.
TEST(RunProgressPace, TimeInABoxDoesNotSlowThePace)
{
    VirtualClock clock;
    ProgressRecorder recorder{clock};
    RunProgressTracker tracker{recorder, clock};
    PackageIndex package;
    package.FunkFile = "funk.bin";
    tracker.watch(&package);
    // The firmware flow's event for a percent of its blocks.
    const auto firmwareAt = [&tracker](int percent) {
        tracker.reportProgress({RunPhase::Firmware, -1, percent * kFirmwareBlocks / 100, kFirmwareBlocks});
    };

    tracker.reportProgress({RunPhase::Start});
    firmwareAt(0);
    clock.advanceTo(3);
    firmwareAt(5);
    EXPECT_LT(recorder.reports.back().progress.secondsLeft, 0) << "3 s of work say nothing yet";
    clock.advanceTo(10);
    firmwareAt(10);
    recorder.onBox = [&clock](const RecordedBox&) { clock.advanceTo(clock.seconds() + 600); };
    tracker.messageBox("Weiter?", "Update", Buttons::YesNo, Icon::None);
    clock.advanceTo(clock.seconds() + 10);
    firmwareAt(20);
    tracker.setStatus("20%");

    // 20 s for a fifth of the firmware: about 80 s for the rest of it, a
    // little more for the restart and the configuration.
    const RunProgress& progress = recorder.reports.back().progress;
    EXPECT_EQ(progress.phase, "Firmware schreiben");
    EXPECT_GT(progress.secondsLeft, 80.0);
    EXPECT_LT(progress.secondsLeft, 90.0);
    EXPECT_TRUE(progress.running);
    // The status text itself reaches the user interface unchanged.
    EXPECT_EQ(recorder.status(), "20%");

    // A repeated percentage (the next blocks of the same percent) and a page
    // written again (the percentage goes back) change nothing of the plan.
    firmwareAt(20);
    firmwareAt(19);
    EXPECT_EQ(recorder.reports.back().progress.percent, progress.percent);

    tracker.reportProgress({RunPhase::Failed});
    EXPECT_EQ(recorder.reports.back().progress.phase, "abgebrochen");
    EXPECT_FALSE(recorder.reports.back().progress.running);
    EXPECT_EQ(recorder.reports.back().progress.percent, progress.percent);
    // Events outside a run, and status texts, report nothing.
    const auto count = recorder.reports.size();
    tracker.reportProgress({RunPhase::Detection});
    firmwareAt(30);
    tracker.setStatus("30%");
    EXPECT_EQ(recorder.reports.size(), count);
}

// The bar's last word: "fertig" only for a run that came through its last
// stage and whose verdict is no failure; "abgebrochen" otherwise.
TEST(RunProgressEnd, FinishedOnlyWhenTheRunCameThroughAndItsVerdictAgrees)
{
    struct Case {
        const char* what;
        std::vector<ProgressEvent> events;
        std::string verdict; // a box after the events, empty: none
        const char* phase;
    };
    const std::vector<Case> cases{
        {"through to the end", {{RunPhase::Start}, {RunPhase::Configuration}, {RunPhase::Finished}},
         std::string(kVerdictSucceeded) + "...", "fertig"},
        {"failed in the last stage", {{RunPhase::Start}, {RunPhase::Configuration}, {RunPhase::Finished}},
         std::string(kVerdictFailed) + "...", "abgebrochen"},
        {"ended in the firmware", {{RunPhase::Start}, {RunPhase::Firmware, -1, 25, kFirmwareBlocks}, {RunPhase::Finished}},
         "", "abgebrochen"},
        {"failed at the start", {{RunPhase::Start}, {RunPhase::Failed}}, "", "abgebrochen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock clock;
        ProgressRecorder recorder{clock};
        RunProgressTracker tracker{recorder, clock};
        PackageIndex package;
        package.FunkFile = "funk.bin";
        tracker.watch(&package);
        for (const auto& event : c.events)
            tracker.reportProgress(event);
        if (!c.verdict.empty())
            tracker.messageBox(c.verdict, kVerdictTitle, Buttons::Ok, Icon::Information);
        ASSERT_FALSE(recorder.reports.empty());
        EXPECT_EQ(recorder.reports.back().progress.phase, c.phase);
        EXPECT_FALSE(recorder.reports.back().progress.running);
    }
}

TEST(RunProgressPlan, FollowsThePackage)
{
    TempFolder folder;
    writeTextFile(folder.file("de.txt"), "00: A\r\n01: B\r\n20: C\r\n");
    writeTextFile(folder.file("pl.txt"), "05: D\r\n");
    PackageIndex package;
    package.PackageFolder = folder.path() + "/";
    package.DeutschFile = "de.txt";
    package.PolnischFile = "pl.txt";
    package.WeichenlisteFile = "liste.bin";

    const auto stages = RunProgressTracker::planFor(package);
    using Kind = RunProgressTracker::Stage::Kind;
    std::vector<Kind> kinds;
    for (const auto& stage : stages)
        kinds.push_back(stage.kind);
    // No firmware file: no firmware and no restart.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Preparation, Kind::Language, Kind::Language, Kind::List,
                                        Kind::Configuration}));
    EXPECT_EQ(stages[1].textNumbers, (std::vector<int>{0, 1, 0x20}));
    EXPECT_EQ(stages[1].ordinal, 1);
    EXPECT_EQ(stages[2].language, 10);
    EXPECT_EQ(stages[2].ordinal, 2);
    // Three texts on two pages cost more than one text on one page.
    EXPECT_GT(stages[1].busSeconds, 2 * stages[2].busSeconds);
}

} // namespace
} // namespace korvo::test
