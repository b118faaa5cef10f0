#include "sim_fixture.h"

#include "connection/interface_port.h"

#include <gtest/gtest.h>

namespace korvo::test {

SimFixture::SimFixture(sim::SimulatorConfig config, const Edition& edition)
    : sim(scheduler, std::move(config)), ctx(clock, pump, sim, ui, edition)
{
    ctx.settings.InterfaceType = "3";
    ctx.settings.ComPortNr = "/dev/ttySIM";
    // As the main window does: the port's receive event frames into the ring.
    sim.setReceiveHandler([this] { ctx.link.Comm_OnComm(); });
    pump.every(0.010, [this] { ctx.link.MainTimer_Timer(); });
}

void SimFixture::openPort()
{
    ASSERT_EQ(ToggleInterfacePort(ctx), 0);
    ASSERT_TRUE(sim.isOpen());
}

} // namespace korvo::test
