// A whole update (firmware and a full data package) against the simulated
// handheld with the LocoNet timing model, on virtual time. Prints how long
// the run takes in simulated seconds next to the bus time its traffic needs
// at least, the bus time of the same update with a page program for every
// text and character record, and the real CPU time the run cost, also with a
// traffic log written: first without the data read-back (as the figures were
// taken before it came), then for the default run that verifies every data
// page, with where the read-back's time goes. Then the runs after it: the same
// package again on that handheld, a package with one language changed, and a
// fresh handheld whose flash chip has no compare. Last the default run on a
// shared bus, beside other devices' traffic (20 messages a second of every
// kind), with the bus share that traffic takes and the duration to aim for.
//
//   build/bench/whole_update_bench
#include "app/context.h"
#include "app/traffic_log_session.h"
#include "connection/interface_port.h"
#include "demo_package.h"
#include "package/package_index.h"
#include "platform/user_interface.h"
#include "scheduler.h"
#include "simulator.h"
#include "update/update_run.h"
#include "virtual_time.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The simulator's time source and event queue on the virtual event pump:
// time moves only from one scheduled event to the next.
class PumpScheduler : public korvo::sim::Scheduler {
public:
    explicit PumpScheduler(korvo::test::VirtualEventPump& pump) : pump_(pump) {}
    double now() const override { return pump_.clock().seconds(); }
    void schedule(double at, std::function<void()> action) override { pump_.schedule(at, std::move(action)); }

private:
    korvo::test::VirtualEventPump& pump_;
};

// Answers every question with Yes and keeps count of what was shown.
class QuietUserInterface : public korvo::UserInterface {
public:
    korvo::Answer messageBox(const std::string& prompt, const std::string& title, korvo::Buttons buttons,
                             korvo::Icon) override
    {
        ++boxes;
        if (title == "Timeout" || title == "Fehler" || title == "Fehler!")
            errors.push_back(title + ": " + prompt);
        shown.push_back(title + ": " + prompt.substr(0, prompt.find_first_of("\r\n")));
        return buttons == korvo::Buttons::YesNo ? korvo::Answer::Yes : korvo::Answer::Ok;
    }
    void setStatus(const std::string& text) override { status = text; }
    void setFunkVersion(const std::string&) override {}
    void setZentraleVersion(const std::string&) override {}
    void setPortLabel(const std::string&) override {}

    int boxes = 0;
    std::string status;
    std::vector<std::string> errors;
    std::vector<std::string> shown;   // every box: title and first line
};

// One whole update against a fresh simulated handheld.
struct RunFigures {
    double simSeconds = 0;
    double wireSeconds = 0;
    double cpuSeconds = 0;
    int requests = 0;
    int messagesFromPc = 0;
    int messagesToPc = 0;
    int pagePrograms = 0;
    int flashReads = 0;       // read_flash_to_spibuf
    int bufferReads = 0;      // read_spibuf
    int pagesUnchanged = 0;   // left as they were: they held what the run writes
    int pagesVerified = 0;
    std::vector<std::uint8_t> flash;  // the handheld's flash after the run
    int foreignMessages = 0;  // other devices' messages, and the station's answers to them
    int foreignAnswers = 0;
    double foreignWireSeconds = 0;
    bool ok = false;
    std::string lastStatus;
    std::vector<std::string> problems;
};

// With a `logPath` the run writes its traffic log there.
RunFigures runWholeUpdate(const korvo::sim::DemoPackage& package, const korvo::sim::SimulatorConfig& config,
                          bool programEachRecord, bool verifyData, const std::string& logPath = "",
                          const std::vector<std::uint8_t>* flashBefore = nullptr)
{
    using korvo::sim::RequestKind;
    RunFigures figures;
    korvo::test::VirtualClock clock;
    korvo::test::VirtualEventPump pump(clock);
    PumpScheduler time(pump);
    QuietUserInterface ui;
    korvo::sim::Simulator sim(time, config);
    if (flashBefore)
        sim.handheld().flash() = *flashBefore;
    korvo::TrafficLogSession trafficLog(ui);
    std::string logError;
    if (!logPath.empty() && !trafficLog.open(logPath, clock, "whole_update_bench", logError)) {
        figures.problems.push_back("the traffic log cannot be written: " + logError);
        return figures;
    }
    korvo::Context ctx(clock, pump, sim, trafficLog.ui());
    trafficLog.watch(ctx.link);
    ctx.settings.InterfaceType = "3";
    ctx.settings.ComPortNr = "/dev/ttySIM";
    ctx.device.ProgramEachRecord = programEachRecord;
    ctx.device.VerifyData = verifyData;
    sim.setReceiveHandler([&ctx] { ctx.link.receiveWaitingBytes(); });

    korvo::LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, package.indexPath);
    if (korvo::OpenInterfacePort(ctx.interfaceConnection()) != 0) {
        figures.problems.push_back("the simulated port did not open");
        return figures;
    }

    const std::clock_t cpuStart = std::clock();
    const double simStart = clock.seconds();
    const korvo::RunOutcome outcome = korvo::RunUpdate(ctx.updateRun());
    if (korvo::TrafficLog* log = trafficLog.log())
        log->flush();
    figures.simSeconds = clock.seconds() - simStart;
    figures.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    korvo::CloseInterfacePort(ctx.interfaceConnection());

    const auto differences = korvo::sim::checkFlashAgainstPackage(sim.handheld().flash(), package);
    for (int kind = 0; kind <= static_cast<int>(RequestKind::Unknown); ++kind)
        figures.requests += sim.requestCount(static_cast<RequestKind>(kind));
    figures.wireSeconds = sim.wireSeconds();
    figures.messagesFromPc = sim.messagesFromPc();
    figures.messagesToPc = sim.messagesToPc();
    figures.pagePrograms = sim.handheld().totalPagePrograms();
    figures.flashReads = sim.requestCount(RequestKind::ReadFlashToSpi);
    figures.bufferReads = sim.requestCount(RequestKind::ReadSpi);
    figures.foreignMessages = sim.foreignMessages();
    figures.foreignAnswers = sim.foreignAnswers();
    figures.foreignWireSeconds = sim.foreignWireSeconds();
    figures.lastStatus = ui.status;
    figures.pagesUnchanged = outcome.pagesUnchanged;
    figures.pagesVerified = outcome.pagesVerified;
    figures.flash = sim.handheld().flash();

    figures.ok = outcome.reachedEnd && outcome.firmwareConfirmed && outcome.uploadResult == korvo::kOk && differences.empty() &&
                 ui.errors.empty() && sim.violations().empty();
    for (const auto& line : ui.errors)
        figures.problems.push_back("box: " + line);
    // A run that did not reach its end: the boxes tell why.
    if (!outcome.reachedEnd || !outcome.firmwareConfirmed || outcome.uploadResult != korvo::kOk) {
        for (const auto& line : ui.shown)
            figures.problems.push_back("shown: " + line);
    }
    for (const auto& line : differences)
        figures.problems.push_back("flash differs: " + line);
    for (const auto& line : sim.violations())
        figures.problems.push_back("bus violation: " + line);
    return figures;
}

// The demo package once more in `folder`, with every text of `language` changed.
korvo::sim::DemoPackage withOneLanguageChanged(const std::string& folder, const korvo::sim::DemoPackageOptions& options,
                                               int language)
{
    auto package = korvo::sim::writeDemoPackage(folder, options);
    const std::string path = package.languagePaths[static_cast<std::size_t>(language)];
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string bytes = text.str();
    for (std::size_t at = bytes.find("TEXT"); at != std::string::npos; at = bytes.find("TEXT", at + 4))
        bytes.replace(at, 4, "NEU ");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
    const std::string indexPath = package.indexPath;
    if (!korvo::sim::readDemoPackage(indexPath, package, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return package;
}

// Duration, requests, programs and unchanged pages of a run after the fresh one.
void printFollowingRun(const char* title, const RunFigures& figures)
{
    // The fresh handheld's run with every data page read back, before pages were verified whole.
    constexpr double kReadBackRunBefore = 585.6;
    std::printf("%s\n", title);
    std::printf("  simulated duration        %10.1f s\n", figures.simSeconds);
    std::printf("  requests                  %10d\n", figures.requests);
    std::printf("  page programs             %10d  (verified whole %d)\n", figures.pagePrograms, figures.pagesVerified);
    std::printf("  pages unchanged           %10d\n", figures.pagesUnchanged);
    std::printf("  ratio to %.1f s          %10.2f\n", kReadBackRunBefore, figures.simSeconds / kReadBackRunBefore);
}

} // namespace

// `whole_update_bench --log FILE` keeps the traffic log of the run there (to
// compare the traffic of two builds: the lines differ only in their times).
int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const std::string keepLog = argc == 3 && std::string(argv[1]) == "--log" ? argv[2] : "";
    if (argc > 1 && keepLog.empty()) {
        std::fprintf(stderr, "usage: whole_update_bench [--log FILE]\n");
        return 2;
    }

    const fs::path folder = fs::temp_directory_path() / ("korvo-bench-" + std::to_string(::getpid()));
    korvo::sim::DemoPackageOptions options;   // eleven languages, symbols, assignment, list, 20 characters
    const auto package = korvo::sim::writeDemoPackage(folder.string(), options);

    korvo::sim::SimulatorConfig config;
    config.timing = korvo::sim::TimingModel::loconet();
    config.handheld.majorAfterRestart = package.major;
    config.handheld.minorAfterRestart = package.minor;

    // The same update with one page program per text and character record
    // gives the bus time that sequence needs at least.
    const RunFigures perRecord = runWholeUpdate(package, config, true, false);
    const RunFigures run = runWholeUpdate(package, config, false, false);
    const std::string logPath = (folder / "traffic.log").string();
    const RunFigures logged = runWholeUpdate(package, config, false, false, logPath);
    std::error_code ignored;
    const auto logBytes = fs::file_size(logPath, ignored);
    if (!keepLog.empty())
        fs::copy_file(logPath, keepLog, fs::copy_options::overwrite_existing, ignored);
    const RunFigures verified = runWholeUpdate(package, config, false, true);
    const RunFigures verifiedPerRecord = runWholeUpdate(package, config, true, true);

    // The handheld just updated already reports the package's version: the
    // up-to-date question is answered Yes.
    korvo::sim::SimulatorConfig updated = config;
    updated.handheld.major = package.major;
    updated.handheld.minor = package.minor;
    const RunFigures again = runWholeUpdate(package, updated, false, true, "", &verified.flash);
    constexpr int kChangedLanguage = 1;
    const auto changedPackage = withOneLanguageChanged((folder / "changed").string(), options, kChangedLanguage);
    const RunFigures changed = runWholeUpdate(changedPackage, updated, false, true, "", &verified.flash);
    korvo::sim::SimulatorConfig noCompare = config;
    noCompare.faults.chipWithoutCompare = true;
    const RunFigures missing = runWholeUpdate(package, noCompare, false, true);
    // The default run on a layout's bus.
    korvo::sim::SimulatorConfig shared = config;
    shared.traffic = {20, korvo::sim::TrafficMix::Layout, 1};
    const RunFigures sharedRun = runWholeUpdate(package, shared, false, true);
    const RunFigures sharedPerRecord = runWholeUpdate(package, shared, true, true);
    // A handheld whose page program takes longer than its 2-s limit, against
    // one whose 1.5 s fit it.
    korvo::sim::SimulatorConfig fitting = config;
    fitting.timing.pageProgramSeconds = 1.5;
    const RunFigures fittingRun = runWholeUpdate(package, fitting, false, true);
    korvo::sim::SimulatorConfig slow = config;
    slow.timing.pageProgramSeconds = 2.05;
    const RunFigures slowRun = runWholeUpdate(package, slow, false, true);
    fs::remove_all(folder, ignored);

    std::printf("whole update (firmware + 11 languages x 256 texts, symbols, assignment, turnout list, %d characters)\n",
                options.characterCount);
    const auto printRun = [&](const RunFigures& figures, const RunFigures& perRecordFigures) {
        std::printf("  simulated duration        %10.1f s\n", figures.simSeconds);
        std::printf("  wire-time lower bound     %10.1f s  (every message's bytes at %.0f us, plus the gaps of %.1f ms)\n",
                    figures.wireSeconds, config.timing.secondsPerByte * 1e6, config.timing.gapSeconds * 1e3);
        std::printf("  ratio duration / bound    %10.2f\n", figures.simSeconds / figures.wireSeconds);
        std::printf("  per-record bus time       %10.1f s  (the same update with a page program per record: %.1f s)\n",
                    perRecord.wireSeconds, perRecordFigures.simSeconds);
        std::printf("  ratio to per-record time  %10.2f\n", figures.simSeconds / perRecord.wireSeconds);
        std::printf("  requests                  %10d  (messages from the PC %d, to the PC %d; per record %d)\n",
                    figures.requests, figures.messagesFromPc, figures.messagesToPc, perRecordFigures.requests);
        std::printf("  page programs             %10d  (per record %d)\n", figures.pagePrograms,
                    perRecordFigures.pagePrograms);
    };
    printRun(run, perRecord);
    std::printf("  CPU time of the run       %10.3f s\n", run.cpuSeconds);
    std::printf("  ... with a traffic log    %10.3f s  (%.1f MB written)\n", logged.cpuSeconds,
                static_cast<double>(logBytes) / 1e6);
    std::printf("data read-back: on\n");
    printRun(verified, verifiedPerRecord);
    std::printf("  CPU time of the run       %10.3f s\n", verified.cpuSeconds);
    // Where the read-back's time goes: its reads, each a request and an answer on the bus.
    const int addedFlashReads = verified.flashReads - run.flashReads;
    const int addedBufferReads = verified.bufferReads - run.bufferReads;
    std::printf("  read-back                 %10.1f s  (%d read_flash_to_spibuf, %d read_spibuf: %.1f ms a request; "
                "bus time %.1f s)\n",
                verified.simSeconds - run.simSeconds, addedFlashReads, addedBufferReads,
                (verified.simSeconds - run.simSeconds) * 1e3 / std::max(1, addedFlashReads + addedBufferReads),
                verified.wireSeconds - run.wireSeconds);

    std::printf("  pages verified whole      %10d  (unchanged %d)\n", verified.pagesVerified, verified.pagesUnchanged);
    printFollowingRun("same package again:", again);
    printFollowingRun("one language changed:", changed);
    printFollowingRun("compare missing:", missing);

    for (const auto* figures : {&perRecord, &run, &logged, &verified, &verifiedPerRecord, &again, &changed, &missing}) {
        for (const auto& line : figures->problems)
            std::printf("  %s%s\n", figures == &perRecord || figures == &verifiedPerRecord ? "per record: " : "",
                        line.c_str());
    }
    const bool ok = run.ok && perRecord.ok && logged.ok && verified.ok && verifiedPerRecord.ok && again.ok &&
                    changed.ok && missing.ok && again.pagePrograms == 0;
    std::printf("  result                    %s (last status \"%s\")\n", ok ? "update complete, flash as the package says"
                                                                            : "FAILED",
                verified.lastStatus.c_str());

    std::printf("shared bus (20/s layout):\n");
    printRun(sharedRun, sharedPerRecord);
    std::printf("  CPU time of the run       %10.3f s\n", sharedRun.cpuSeconds);
    // The share of the bus the other devices' messages took while the update ran.
    const double share = sharedRun.simSeconds > 0 ? sharedRun.foreignWireSeconds / sharedRun.simSeconds : 0.0;
    std::printf("  traffic's bus share       %10.1f %%  (%d foreign messages, %d answers of the station to them: "
                "%.1f s of bus time)\n",
                100.0 * share, sharedRun.foreignMessages, sharedRun.foreignAnswers, sharedRun.foreignWireSeconds);
    const double goal = 1.05 * verified.simSeconds / (1.0 - share);
    std::printf("  goal                      %10.1f s  (1.05 x the quiet default %.1f s / (1 - share)); "
                "duration / goal %.2f\n",
                goal, verified.simSeconds, sharedRun.simSeconds / goal);
    for (const auto* figures : {&sharedRun, &sharedPerRecord}) {
        for (const auto& line : figures->problems)
            std::printf("  %s%s\n", figures == &sharedPerRecord ? "per record: " : "", line.c_str());
    }
    const bool sharedOk = sharedRun.ok && sharedPerRecord.ok;
    std::printf("  result                    %s (last status \"%s\")\n",
                sharedOk ? "update complete, flash as the package says" : "FAILED", sharedRun.lastStatus.c_str());

    std::printf("slow page program (2.05 s, its limit 2 s):\n");
    std::printf("  simulated duration        %10.1f s  (page program 1.5 s: %.1f s)\n", slowRun.simSeconds,
                fittingRun.simSeconds);
    std::printf("  ratio to the fitting run  %10.2f\n",
                fittingRun.simSeconds > 0 ? slowRun.simSeconds / fittingRun.simSeconds : 0.0);
    std::printf("  requests                  %10d  (page program 1.5 s: %d)\n", slowRun.requests, fittingRun.requests);
    for (const auto* figures : {&fittingRun, &slowRun}) {
        for (const auto& line : figures->problems)
            std::printf("  %s%s\n", figures == &fittingRun ? "1.5 s: " : "", line.c_str());
    }
    const bool slowOk = slowRun.ok && fittingRun.ok;
    std::printf("  result                    %s\n", slowOk ? "update complete, flash as the package says" : "FAILED");
    return ok && sharedOk && slowOk ? 0 : 1;
}
