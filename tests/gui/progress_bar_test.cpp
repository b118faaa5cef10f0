// The window during a simulated run: the progress bar below the status line,
// and the boxes that say what to check.
#include "app/run_progress.h"
#include "demo_package.h"
#include "package_files.h"
#include "sim_fixture.h"
#include "text/failure_texts.h"
#include "update/run_verdict.h"
#include "window_fixture.h"

#include <QProgressBar>
#include <QRegularExpression>

#include <algorithm>

namespace korvo::test {
namespace {

// What the bar showed each time the run reported its progress.
class BarRecorder : public RecordingUserInterface {
public:
    // The base class handles the report first, so value() and text() are read after it has dealt
    // with the new progress. A report that comes while bar is still null is passed on but not
    // recorded.
    void setProgress(const RunProgress& progress) override
    {
        RecordingUserInterface::setProgress(progress);
        if (bar)
            seen.push_back({progress.phase, bar->value(), bar->text(), progress.secondsLeft});
    }
    struct Seen {
        std::string phase;
        int value;
        QString text;
        double secondsLeft;
    };
    // Borrowed from the window; null until start() has found it.
    QProgressBar* bar = nullptr;
    std::vector<Seen> seen;
};

// Runs the real window against a simulated device on virtual time. The tracker takes the user
// interface's place in the context and passes on to ui, so progress and boxes both end up in the
// recorder. Members built from others are declared after them, as pump is after clock.
class WindowRun : public ::testing::Test {
protected:
    void start(sim::SimulatorConfig config)
    {
        sim::DemoPackageOptions options;
        options.textStep = 16;
        package = sim::writeDemoPackage(folder.file("package"), options);
        // The handheld's version after its restart comes from the package, so the package has to
        // be written before the simulator is built from config.
        config.handheld.majorAfterRestart = package.major;
        config.handheld.minorAfterRestart = package.minor;
        config.timing = sim::TimingModel::loconet();
        simulator = std::make_unique<sim::Simulator>(scheduler, config);
        ctx = std::make_unique<Context>(clock, pump, *simulator, tracker);
        // Takes addresses inside the context, so it can only run once ctx exists.
        tracker.watch(&ctx->package, &ctx->device.VerifyData);
        ctx->settingsPath = folder.file("KorvoUpd.cfg");
        // Three lines, each ended by CR LF: package index, interface type and port. The file is in
        // place before Startup() runs.
        writeTextFile(ctx->settingsPath, package.indexPath + "\r\n3\r\n/dev/ttySIM\r\n");
        window = std::make_unique<MainWin>(*ctx);
        ui.attach(window.get());
        ui.bar = window->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
        ASSERT_NE(ui.bar, nullptr);
        window->show();
        Startup(*ctx);
    }

    // The window was built on *ctx, so it goes first; the context follows while the simulator and
    // tracker it was given still exist.
    void TearDown() override
    {
        window.reset();
        ctx.reset();
    }

    TempFolder folder;
    sim::DemoPackage package;
    VirtualClock clock;
    VirtualEventPump pump{clock};
    PumpScheduler scheduler{pump};
    BarRecorder ui;
    RunProgressTracker tracker{ui, clock};
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<MainWin> window;
};

TEST_F(WindowRun, TheBarShowsPhasePercentAndTimeLeftBelowTheStatusLine)
{
    start({});
    // The first question is answered with Yes; once the queue is empty, a further one would get
    // No.
    ui.answers = {Answer::Yes};
    auto* status = window->findChild<QLabel*>(QStringLiteral("UpDLbl"));
    // The bar lies below the status line; the window grew by the bar's height.
    EXPECT_EQ(ui.bar->geometry(), QRect(4, 165, 190, 20));
    EXPECT_GE(ui.bar->y(), status->geometry().bottom());
    EXPECT_EQ(window->centralWidget()->size(), QSize(198, 202));
    EXPECT_EQ(ui.bar->value(), 0);

    // click() comes back only when the run is over, so the records are complete for the checks
    // that follow.
    window->findChild<QPushButton*>(QStringLiteral("UpdateBut"))->click();

    ASSERT_FALSE(ui.seen.empty());
    const auto saw = [this](const std::string& phase) {
        return std::find_if(ui.seen.begin(), ui.seen.end(), [&](const auto& s) { return s.phase == phase; });
    };
    for (const char* phase : {"Firmware schreiben", "Handregler startet neu", "Daten: Sprache Deutsch 1/11",
                              "Daten: Sprache Polnisch 11/11", "Symbole", "Konfiguration"})
        EXPECT_NE(saw(phase), ui.seen.end()) << phase;
    // The bar's text: phase, percent, and the time left once it is known.
    const auto firmware = saw("Firmware schreiben");
    // The first firmware record carries no time left yet, so its text ends after the percent sign,
    // as in "Firmware schreiben  0 %" for value 0.
    EXPECT_EQ(firmware->text, QStringLiteral("Firmware schreiben  %1 %").arg(firmware->value));
    const auto withTimeLeft = std::find_if(ui.seen.begin(), ui.seen.end(), [](const auto& s) {
        return s.phase == "Firmware schreiben" && s.secondsLeft >= 0;
    });
    ASSERT_NE(withTimeLeft, ui.seen.end());
    EXPECT_TRUE(withTimeLeft->text.contains(QRegularExpression("^Firmware schreiben  [0-9]+ %  noch ca\\. [0-9]+:[0-5][0-9]$")))
        << withTimeLeft->text.toStdString();
    const auto german = saw("Daten: Sprache Deutsch 1/11");
    EXPECT_TRUE(german->text.startsWith(QStringLiteral("Daten: Sprache Deutsch 1/11  ")));
    int last = 0;
    // The bar may stand still but not go back: 10, 10, 12 passes, while 12, 10 fails.
    for (const auto& s : ui.seen) {
        EXPECT_GE(s.value, last) << s.phase;
        last = s.value;
    }
    EXPECT_EQ(ui.bar->value(), 100);
    EXPECT_EQ(ui.bar->text(), QStringLiteral("fertig  100 %"));
    // The status label keeps its own texts.
    EXPECT_EQ(status->text(), QStringLiteral("Update beendet"));
}

TEST_F(WindowRun, AHandheldThatDoesNotAnswerGetsOneBoxThatSaysWhatToCheckThenTheVerdict)
{
    sim::SimulatorConfig config;
    config.faults.silentHandheld = true;
    start(config);

    window->findChild<QPushButton*>(QStringLiteral("UpdateBut"))->click();

    // Fatal on a mismatch, because the lines below index both boxes.
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].title, "Handregler");
    EXPECT_EQ(ui.boxes[0].prompt, kHandheldSilentPrompt);
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    EXPECT_EQ(ui.boxes[1].title, kVerdictTitle);
    EXPECT_EQ(ui.boxes[1].prompt, "Update fehlgeschlagen: Der Handregler antwortet nicht. Bitte das LocoNet-Kabel "
                                  "des Handreglers prüfen und das Update noch einmal starten.");
    EXPECT_EQ(ui.boxes[1].icon, Icon::Critical);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("UpDLbl"))->text(), QStringLiteral("Fehler beim Update"));
    EXPECT_TRUE(ui.bar->text().startsWith(QStringLiteral("abgebrochen")));
}

} // namespace
} // namespace korvo::test
