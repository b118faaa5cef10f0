/*
 * Prepares two firmware files and a simulator configuration, and builds the simulated environment
 * for a run from them. A test changes config first, then calls start(), then works through ctx(),
 * ui(), sim() and flashImage(), which dereference fx and so need start() to have run. A second
 * start() replaces the whole environment, which ends references taken from the earlier one.
 */
#pragma once

#include "package_files.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvo::test {

// A handheld on the simulated LocoNet and a package with both firmware files
// (version 1.5 of 18.10.16) in a temporary folder. start() builds the
// simulator from `config` and opens the port.
class UpdateRunTest : public ::testing::Test {
protected:
    static constexpr int kFileMajor = 1;
    static constexpr int kFileMinor = 5;

    UpdateRunTest()
    {
        // The handheld begins as 1.2 and takes on the file's 1.5 with its restart.
        config.handheld.major = 1;
        config.handheld.minor = 2;
        config.handheld.majorAfterRestart = kFileMajor;
        config.handheld.minorAfterRestart = kFileMinor;
        funkImage = firmwareTestImage(1);
        zentraleImage = firmwareTestImage(2);
        writeFirmwareFile(folder.file("funk.bin"), kFileMajor, kFileMinor, 18, 10, 16, funkImage);
        writeFirmwareFile(folder.file("zentrale.bin"), kFileMajor, kFileMinor, 18, 10, 16, zentraleImage);
    }

    void start(const Edition& edition = editionFor("TVH"))
    {
        fx = std::make_unique<SimFixture>(config, edition);
        fx->ctx.package.PackageFolder = folder.path() + "/";
        fx->ctx.package.FunkFile = folder.file("funk.bin");
        fx->ctx.package.ZentraleFile = folder.file("zentrale.bin");
        fx->openPort();
    }

    Context& ctx() { return fx->ctx; }
    ScriptedUserInterface& ui() { return fx->ui; }
    sim::Simulator& sim() { return fx->sim; }

    // The default size has to match the test image's length, as tests compare the two vectors
    // whole.
    std::vector<std::uint8_t> flashImage(int address = kFirmwareBaseAddress, std::size_t size = 31808)
    {
        return fx->handheld().readFlash(address, static_cast<int>(size));
    }

    sim::SimulatorConfig config;
    TempFolder folder;
    std::vector<std::uint8_t> funkImage;
    std::vector<std::uint8_t> zentraleImage;
    // Declared last, so it is destroyed first, while the folder its context points into still
    // exists.
    std::unique_ptr<SimFixture> fx;
};

} // namespace korvo::test
