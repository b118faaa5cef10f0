// Checking a handheld against the package without writing: every block gets
// one line, nothing is programmed, a changed byte is named with its block.
#include "app/main_commands.h"
#include "cli/exit_status.h"
#include "commands/flash_map.h"
#include "demo_package.h"
#include "package/package_index.h"
#include "package_files.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace korvo::test {
namespace {

// SetUp() brings the handheld to its state after a complete update and notes the counters. check()
// compares against them, so that what the update did is not put down to the verification.
class VerifyOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = writeShortDemoPackage(folder.path());
        sim::SimulatorConfig config = configForPackage(package);
        config.station.versionDigits = "4212345678";
        fx = std::make_unique<SimFixture>(config);
        LoadPackageIndex(fx->ctx.package, fx->ctx.ui, fx->ctx.decimalSeparator, package.indexPath);
        // A handheld as a complete update leaves it.
        ASSERT_EQ(exitStatusFor(StartUpdate(fx->ctx)), kExitSuccess);
        // Reached only if the update succeeded: a failed ASSERT leaves SetUp(), and the test body
        // is then not run.
        programsBefore = fx->handheld().totalPagePrograms();
        restartsBefore = fx->handheld().restartCount();
        // Drops the update's boxes, so that a test sees only those of the verification.
        fx->ui.boxes.clear();
    }

    VerifyButtonOutcome check()
    {
        const VerifyButtonOutcome outcome = StartVerify(fx->ctx);
        EXPECT_EQ(fx->handheld().totalPagePrograms(), programsBefore) << "nothing is programmed";
        // This proves something only if transfersAfterUpdate() was called before check().
        // Otherwise its first call happens here, after the verification, and the count is compared
        // with itself.
        EXPECT_EQ(fx->sim.requestCount(sim::RequestKind::WriteSpiTransfer), transfersAfterUpdate());
        EXPECT_FALSE(fx->station().inUpdateMode());
        return outcome;
    }

    int transfersAfterUpdate()
    {
        // -1 means not counted yet. The first call fixes the number and later calls return it
        // unchanged, however many transfers follow.
        if (transfers < 0)
            transfers = fx->sim.requestCount(sim::RequestKind::WriteSpiTransfer);
        return transfers;
    }

    TempFolder folder;
    sim::DemoPackage package;
    std::unique_ptr<SimFixture> fx;
    int programsBefore = 0;
    int restartsBefore = 0;
    int transfers = -1;
};

TEST_F(VerifyOnly, AMatchingHandheldGivesOneEqualLinePerBlockAndRunsItsFirmwareAgain)
{
    // Fixes the count before the verification starts; the result is not needed here.
    transfersAfterUpdate();
    const VerifyButtonOutcome outcome = check();
    EXPECT_EQ(exitStatusFor(outcome), kExitSuccess);
    const std::vector<std::string> expected{
        "Firmware: gleich",          "Sprache Deutsch: gleich",    "Sprache Englisch: gleich",
        "Sprache Französisch: gleich", "Sprache Italienisch: gleich", "Sprache Niederländisch: gleich",
        "Sprache Spanisch: gleich",  "Sprache Schwedisch: gleich", "Sprache Dänisch: gleich",
        "Sprache Katalanisch: gleich", "Sprache Tschechisch: gleich", "Sprache Polnisch: gleich",
        "Weichensymbole: gleich",    "Weichenzuordnung: gleich",   "Weichenliste: gleich",
        "Zeichen ZEICHEN00.BIN: gleich", "Zeichen ZEICHEN01.BIN: gleich"};
    // Order counts as well as content: 1 line for the firmware, 11 for the languages, 3 for the
    // Weichen blocks and 2 for the character files, 17 in all.
    EXPECT_EQ(outcome.check.lines, expected);
    EXPECT_EQ(fx->handheld().restartCount(), restartsBefore + 1);
    EXPECT_TRUE(fx->ui.boxes.empty());
}

TEST_F(VerifyOnly, AChangedByteIsNamedWithItsBlock)
{
    // A line gives the number of differing bytes and the first address. The firmware base 0x300000
    // plus 1000 (0x3E8) gives 0x3003E8, the symbol area's start 0x0F8000 plus 100 (0x64) gives
    // 0x0F8064. The three text bytes lie in two records of one language and still share one line.
    struct Case {
        const char* what;
        std::vector<int> changed;  // flash addresses whose byte is changed
        std::string line;
        bool restarted;            // a firmware that differs is not started
    } cases[] = {
        {"text", {textRecordAddress(0, 64) + 1}, "Sprache Deutsch: 1 Byte abweichend, bei 0x120801", true},
        {"three text bytes",
         {textRecordAddress(2, 128), textRecordAddress(2, 128) + 2, textRecordAddress(2, 192) + 1},
         "Sprache Französisch: 3 Bytes abweichend, erste bei 0x125000",
         true},
        {"symbol", {kSymbolAreaStart + 100}, "Weichensymbole: 1 Byte abweichend, bei 0x0F8064", true},
        {"firmware", {kFirmwareBaseAddress + 1000}, "Firmware: 1 Byte abweichend, bei 0x3003E8", false},
    };
    transfersAfterUpdate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Flips one bit directly in the simulated flash, which does not count as a page program
        // and so leaves the check in check() valid. The same XOR at the end of the loop restores
        // the byte, so each case starts from matching contents.
        for (const int address : c.changed)
            fx->handheld().flash()[static_cast<std::size_t>(address)] ^= 0x10;
        // Taken anew for each case, since the checks of earlier cases have restarted the handheld.
        const int restarts = fx->handheld().restartCount();

        const VerifyButtonOutcome outcome = check();
        EXPECT_EQ(exitStatusFor(outcome), kExitFailure);
        int differing = 0;
        for (const auto& line : outcome.check.lines)
            differing += line.find("gleich") == std::string::npos;
        EXPECT_EQ(differing, c.restarted ? 1 : 2) << "the block's line (and that the handheld stays in its boot loader)";
        EXPECT_NE(std::find(outcome.check.lines.begin(), outcome.check.lines.end(), c.line), outcome.check.lines.end())
            << c.line;
        EXPECT_EQ(fx->handheld().restartCount(), restarts + (c.restarted ? 1 : 0));
        for (const int address : c.changed)
            fx->handheld().flash()[static_cast<std::size_t>(address)] ^= 0x10;
    }
}

} // namespace
} // namespace korvo::test
