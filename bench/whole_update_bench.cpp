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

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <queue>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Clock, event pump and the simulator's scheduler in one: time moves only
// from one scheduled event to the next.
class VirtualTime : public korvo::Clock, public korvo::EventPump, public korvo::sim::Scheduler {
public:
    double seconds() const override { return now_; }
    double now() const override { return now_; }
    void schedule(double at, std::function<void()> action) override
    {
        queue_.push(Event{at, sequence_++, std::move(action)});
    }
    void runPending() override
    {
        if (queue_.empty()) {
            now_ += 0.001;
            return;
        }
        Event event = queue_.top();
        queue_.pop();
        if (event.at > now_)
            now_ = event.at;
        event.action();
    }
    void every(double interval, std::function<void()> action)
    {
        schedule(now_ + interval, [this, interval, action] {
            action();
            every(interval, action);
        });
    }

private:
    struct Event {
        double at;
        unsigned long long sequence;
        std::function<void()> action;
        bool operator>(const Event& other) const
        {
            return at != other.at ? at > other.at : sequence > other.sequence;
        }
    };
    double now_ = 0.0;
    unsigned long long sequence_ = 0;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> queue_;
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

    VirtualTime time;
    QuietUserInterface ui;
    korvo::sim::SimulatorConfig config;
    config.timing = korvo::sim::TimingModel::loconet();
    config.handheld.majorAfterRestart = package.major;
    config.handheld.minorAfterRestart = package.minor;
    korvo::sim::Simulator sim(time, config);
    korvo::Context ctx(time, time, sim, ui);
    ctx.settings.InterfaceType = "3";
    ctx.settings.ComPortNr = "/dev/ttySIM";
    sim.setReceiveHandler([&ctx] { ctx.link.Comm_OnComm(); });
    time.every(0.010, [&ctx] { ctx.link.MainTimer_Timer(); });

    korvo::LoadPackageIndex(ctx, package.indexPath);
    if (korvo::ToggleInterfacePort(ctx) != 0) {
        std::cerr << "whole_update_bench: the simulated port did not open\n";
        return 1;
    }

    const std::clock_t cpuStart = std::clock();
    const double simStart = time.seconds();
    const korvo::RunOutcome outcome = korvo::RunUpdate(ctx);
    const double simSeconds = time.seconds() - simStart;
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    korvo::ToggleInterfacePort(ctx);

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
