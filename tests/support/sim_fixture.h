#pragma once

#include "app/context.h"
#include "app/edition.h"
#include "demo_package.h"
#include "scheduler.h"
#include "scripted_ui.h"
#include "simulator.h"
#include "virtual_time.h"

#include <memory>

namespace korvo::test {

// The simulator's time source and event queue on the virtual event pump.
class PumpScheduler : public sim::Scheduler {
public:
    explicit PumpScheduler(VirtualEventPump& pump) : pump_(pump) {}
    double now() const override { return pump_.clock().seconds(); }
    void schedule(double at, std::function<void()> action) override { pump_.schedule(at, std::move(action)); }

private:
    VirtualEventPump& pump_;
};

// A whole program on virtual time against the simulator: interface type 3 on
// kTestPortText, the receive handler wired, the edition from a parameter. The
// port is not opened here; openPort() does it when a test needs it open.
class SimFixture {
public:
    explicit SimFixture(sim::SimulatorConfig config = {}, const Edition& edition = editionFor("TVH"));
    SimFixture(const SimFixture&) = delete;
    SimFixture& operator=(const SimFixture&) = delete;

    VirtualClock clock;
    VirtualEventPump pump{clock};
    ScriptedUserInterface ui;
    PumpScheduler scheduler{pump};
    sim::Simulator sim;
    Context ctx;

    void openPort();          // OpenInterfacePort, ASSERTs it opened
    // Makes ctx.package a package of one language file with one text, in a
    // folder of its own: the least a run is allowed to start from.
    void useOneTextPackage();
    sim::SimulatedHandheld& handheld() { return sim.handheld(); }
    sim::SimulatedStation& station() { return sim.station(); }

private:
    std::shared_ptr<void> packageFolder_;
};

// A short package for whole runs: every 64th text of each language (and the
// texts the detection reads), symbols, assignment, turnout list and
// `characters` characters, written into `folder`.
sim::DemoPackage writeShortDemoPackage(const std::string& folder, int characters = 2);
// A simulator whose handheld reports the package's version after its restart.
sim::SimulatorConfig configForPackage(const sim::DemoPackage& package);

} // namespace korvo::test
