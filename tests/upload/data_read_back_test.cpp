// Data pages read back after they are programmed: a byte the flash stores
// wrongly once is programmed again and the update completes; one it always
// stores wrongly fails with a box that names the block, the page and the byte.
#include "app/main_commands.h"
#include "cli/exit_status.h"
#include "commands/flash_map.h"
#include "demo_package.h"
#include "package/package_index.h"
#include "package_files.h"
#include "sim_fixture.h"
#include "upload/character_area.h"
#include "upload/page_group.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvo::test {
namespace {

class DataReadBack : public ::testing::Test {
protected:
    void SetUp() override { package = writeShortDemoPackage(folder.path()); }

    // A fresh handheld whose flash stores the byte at `address` wrongly `count` times (-1: always).
    void start(int address, int count, bool programEachRecord = false, bool verifyData = true)
    {
        sim::SimulatorConfig config = configForPackage(package);
        config.faults.storeWrongAddress = address;
        config.faults.storeWrongCount = count;
        fx = std::make_unique<SimFixture>(config);
        fx->ctx.device.ProgramEachRecord = programEachRecord;
        fx->ctx.device.VerifyData = verifyData;
        LoadPackageIndex(fx->ctx.package, fx->ctx.ui, fx->ctx.decimalSeparator, package.indexPath);
    }

    int characterByte() const
    {
        return characterAddress(package.characters[0].page, package.characters[0].slot) + 3;
    }

    // Members are destroyed in reverse order, so the folder goes last and the package files
    // outlast the simulator that was set up from them.
    TempFolder folder;
    sim::DemoPackage package;
    std::unique_ptr<SimFixture> fx;
};

struct BlockCase {
    const char* block;   // as the box names it
    int address;         // a byte the block writes; 0: one of the first character's
};

// Each address other than 0 points into a record of its block. Language 10, text 0xFE, plus 2 is
// 0x120000 + 10 * 0x2000 + 15 * 512 + 450, the second code after the length byte. The character's
// place is known only once the package is written, hence its 0.
const BlockCase kBlocks[] = {
    {"Sprache Deutsch", textRecordAddress(0, 0) + 1},
    {"Sprache Polnisch", textRecordAddress(10, 0xFE) + 2},
    {"Weichensymbole", kSymbolAreaStart + 9 * 64 + 40},
    {"Weichenzuordnung", kAssignmentAreaStart + 512 + 320},
    {"Weichenliste", kTurnoutListPage + 8 + 255},
    {"Zeichen", 0},
};

// A single wrong store must be noticed by the read-back and repaired by another program, in every
// block and in both program modes, without the user seeing an error.
TEST_F(DataReadBack, AByteStoredWronglyOnceIsProgrammedAgain)
{
    for (const bool programEachRecord : {false, true}) {
        for (const BlockCase& c : kBlocks) {
            SCOPED_TRACE(std::string(c.block) + (programEachRecord ? ", per record" : ""));
            start(c.address, 1, programEachRecord);
            const int address = c.address != 0 ? c.address : characterByte();
            // For the character, start was given 0; its real address has to be set before the
            // update runs.
            fx->sim.faults().storeWrongAddress = address;
            const int page = address / kFlashPageSize * kFlashPageSize;

            EXPECT_EQ(exitStatusFor(StartUpdate(fx->ctx)), kExitSuccess);
            EXPECT_EQ(sim::checkFlashAgainstPackage(fx->handheld().flash(), package), std::vector<std::string>{});
            // A count of 0 proves that the wrong store took place; a correct flash alone would not
            // show that anything was repaired.
            EXPECT_EQ(fx->sim.faults().storeWrongCount, 0) << "the fault came";
            // Not exactly two: with ProgramEachRecord the page is also programmed once for each of
            // its records.
            EXPECT_GE(fx->handheld().pageProgramCount(page), 2);
            for (const auto& box : fx->ui.boxes)
                EXPECT_TRUE(box.title != "Timeout" && box.prompt.rfind("Daten", 0) != 0) << box.prompt;
            EXPECT_TRUE(fx->sim.violations().empty());
        }
    }
}

TEST_F(DataReadBack, AByteAlwaysStoredWronglyFailsNamingBlockPageAndByte)
{
    for (const BlockCase& c : kBlocks) {
        SCOPED_TRACE(c.block);
        start(c.address, -1);
        const int address = c.address != 0 ? c.address : characterByte();
        fx->sim.faults().storeWrongAddress = address;
        const int page = address / kFlashPageSize * kFlashPageSize;

        const UpdateButtonOutcome outcome = StartUpdate(fx->ctx);
        EXPECT_EQ(exitStatusFor(outcome), kExitFailure);
        EXPECT_EQ(outcome.run.uploadResult, kPageNotVerified);
        // The place is the page that was programmed, not the record written last.
        EXPECT_NE(outcome.run.failure.find(", Seite " + flashAddressText(page) + ": Zurücklesen: 5-mal geschrieben"),
                  std::string::npos)
            << outcome.run.failure;
        // A fault that never goes away uses up the attempts for this page, and no further program
        // follows.
        EXPECT_EQ(fx->handheld().pageProgramCount(page), kDataPageAttempts);
        ASSERT_FALSE(fx->ui.boxes.empty());
        const RecordedBox& box = fx->ui.boxes.back();
        EXPECT_EQ(box.title, "Achtung!");
        EXPECT_EQ(box.icon, Icon::Critical);
        const std::string name = c.address != 0 ? c.block : "Zeichen";
        // Searching from position 0 and expecting 0 tests for a prefix, so text after the byte
        // address is left open.
        EXPECT_EQ(box.prompt.rfind("Daten werden im Handregler falsch gespeichert!\r\r" + name + ", Seite " +
                                       flashAddressText(page) + ":\rerstes abweichendes Byte bei " +
                                       flashAddressText(address),
                                   0),
                  0u)
            << box.prompt;
        // Nothing after the block is written: the configuration comes last.
        EXPECT_EQ(fx->handheld().pageProgramCount(kConfigurationRecord), 0);
        // Update mode must be left after a failed upload too.
        EXPECT_FALSE(fx->station().inUpdateMode());
    }
}

// With VerifyData off, the same single fault goes unnoticed: the page is programmed once, the
// update reports success, and the wrong byte stays in the flash.
TEST_F(DataReadBack, SwitchedOffTheDataIsWrittenBlind)
{
    start(textRecordAddress(0, 0) + 1, 1, false, false);
    EXPECT_EQ(exitStatusFor(StartUpdate(fx->ctx)), kExitSuccess);
    EXPECT_EQ(fx->handheld().pageProgramCount(0x120000), 1);
    EXPECT_FALSE(sim::checkFlashAgainstPackage(fx->handheld().flash(), package).empty());
    // The sum is 320. The last 3 are the configuration's two matching reads and its read-back,
    // which take place even with VerifyData off.
    EXPECT_EQ(fx->sim.requestCount(sim::RequestKind::ReadFlashToSpi), 62 * 5 + 1 + 2 * 2 + 2 + 3)
        << "only the firmware's read-back (five reads a page), the detection's two texts, the loco address "
           "and the configuration's reads";
}

} // namespace
} // namespace korvo::test
