// A whole update (firmware and a full data package) against the simulated
// handheld with the LocoNet timing model, on virtual time. Prints how long
// the run takes in simulated seconds next to the bus time its traffic needs
// at least, and the real CPU time the run cost.
//
//   build/bench/whole_update_bench
#include "app/context.h"
#include "connection/interface_port.h"
#include "demo_package.h"
#include "package/package_index.h"
#include "platform/user_interface.h"
#include "scheduler.h"
#include "simulator.h"
#include "update/update_run.h"
#include "virtual_time.h"

#include <cstdio>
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
        return buttons == korvo::Buttons::YesNo ? korvo::Answer::Yes : korvo::Answer::Ok;
    }
    void setStatus(const std::string& text) override { status = text; }
    void setFunkVersion(const std::string&) override {}
    void setZentraleVersion(const std::string&) override {}
    void setPortLabel(const std::string&) override {}

    int boxes = 0;
    std::string status;
    std::vector<std::string> errors;
};

} // namespace

int main()
{
    namespace fs = std::filesystem;
    using korvo::sim::RequestKind;

    const fs::path folder = fs::temp_directory_path() / ("korvo-bench-" + std::to_string(::getpid()));
    korvo::sim::DemoPackageOptions options;   // eleven languages, symbols, assignment, list, 20 characters
    const auto package = korvo::sim::writeDemoPackage(folder.string(), options);

    korvo::test::VirtualClock clock;
    korvo::test::VirtualEventPump pump(clock);
    PumpScheduler time(pump);
    QuietUserInterface ui;
    korvo::sim::SimulatorConfig config;
    config.timing = korvo::sim::TimingModel::loconet();
    config.handheld.majorAfterRestart = package.major;
    config.handheld.minorAfterRestart = package.minor;
    korvo::sim::Simulator sim(time, config);
    korvo::Context ctx(clock, pump, sim, ui);
    ctx.settings.InterfaceType = "3";
    ctx.settings.ComPortNr = "/dev/ttySIM";
    sim.setReceiveHandler([&ctx] { ctx.link.receiveWaitingBytes(); });

    korvo::LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, package.indexPath);
    if (korvo::ToggleInterfacePort(ctx.interfaceConnection()) != 0) {
        std::cerr << "whole_update_bench: the simulated port did not open\n";
        return 1;
    }

    const std::clock_t cpuStart = std::clock();
    const double simStart = clock.seconds();
    const korvo::RunOutcome outcome = korvo::RunUpdate(ctx.updateRun());
    const double simSeconds = clock.seconds() - simStart;
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    korvo::ToggleInterfacePort(ctx.interfaceConnection());

    const auto differences = korvo::sim::checkFlashAgainstPackage(sim.handheld().flash(), package);
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    int requests = 0;
    for (int kind = 0; kind <= static_cast<int>(RequestKind::Unknown); ++kind)
        requests += sim.requestCount(static_cast<RequestKind>(kind));
    const double wireSeconds = sim.wireSeconds();

    std::printf("whole update (firmware + 11 languages x 256 texts, symbols, assignment, turnout list, %d characters)\n",
                options.characterCount);
    std::printf("  simulated duration        %10.1f s\n", simSeconds);
    std::printf("  wire-time lower bound     %10.1f s  (every message's bytes at %.0f us, plus the gaps of %.1f ms)\n",
                wireSeconds, config.timing.secondsPerByte * 1e6, config.timing.gapSeconds * 1e3);
    std::printf("  ratio duration / bound    %10.2f\n", simSeconds / wireSeconds);
    std::printf("  requests                  %10d  (messages from the PC %d, to the PC %d)\n", requests,
                sim.messagesFromPc(), sim.messagesToPc());
    std::printf("  page programs             %10d\n", sim.handheld().totalPagePrograms());
    std::printf("  CPU time of the run       %10.3f s\n", cpuSeconds);

    const bool ok = outcome.reachedEnd && outcome.firmwareConfirmed && outcome.uploadResult == 0 &&
                    differences.empty() && ui.errors.empty() && sim.violations().empty();
    for (const auto& line : ui.errors)
        std::printf("  box: %s\n", line.c_str());
    for (const auto& line : differences)
        std::printf("  flash differs: %s\n", line.c_str());
    for (const auto& line : sim.violations())
        std::printf("  bus violation: %s\n", line.c_str());
    std::printf("  result                    %s (last status \"%s\")\n", ok ? "update complete, flash as the package says"
                                                                            : "FAILED",
                ui.status.c_str());
    return ok ? 0 : 1;
}
