#include "sim_fixture.h"

#include "package_files.h"
#include "test_port.h"

#include "connection/interface_port.h"

#include <gtest/gtest.h>

namespace korvo::test {

namespace {

// The flows' transfers must fit the buffer the requests' offsets reach (the
// last 20-byte chunk at 120): a longer one shows up as a protocol fault.
constexpr int kSpiBufferTheOffsetsReach = 140;

sim::SimulatorConfig withTheBufferTheOffsetsReach(sim::SimulatorConfig config)
{
    if (config.handheld.spiBufferSize == sim::HandheldConfig{}.spiBufferSize)
        config.handheld.spiBufferSize = kSpiBufferTheOffsetsReach;
    return config;
}

} // namespace

SimFixture::SimFixture(sim::SimulatorConfig config, const Edition& edition)
    : sim(scheduler, withTheBufferTheOffsetsReach(std::move(config))), ctx(clock, pump, sim, ui, edition)
{
    ctx.settings.InterfaceType = "3";
    ctx.settings.ComPortNr = kTestPortText;
    // As the main window does: the port's receive notification feeds the link.
    sim.setReceiveHandler([this] { ctx.link.receiveWaitingBytes(); });
}

void SimFixture::openPort()
{
    // A failed ASSERT leaves only this function; a test that must stop has to ask
    // HasFatalFailure().
    ASSERT_EQ(OpenInterfacePort(ctx.interfaceConnection()), 0);
    ASSERT_TRUE(sim.isOpen());
}

void SimFixture::useOneTextPackage()
{
    auto folder = std::make_shared<TempFolder>();
    writeTextFile(folder->file("de.txt"), "01: EINS\r\n");
    ctx.package = PackageIndex{};
    ctx.package.PackageFolder = folder->path() + "/";
    ctx.package.DeutschFile = "de.txt";
    packageFolder_ = std::move(folder);
}

sim::DemoPackage writeShortDemoPackage(const std::string& folder, int characters)
{
    sim::DemoPackageOptions options;
    options.textStep = 64;
    options.characterCount = characters;
    return sim::writeDemoPackage(folder, options);
}

sim::SimulatorConfig configForPackage(const sim::DemoPackage& package)
{
    sim::SimulatorConfig config;
    config.handheld.majorAfterRestart = package.major;
    config.handheld.minorAfterRestart = package.minor;
    return config;
}

} // namespace korvo::test
