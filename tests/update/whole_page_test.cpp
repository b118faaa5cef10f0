// Every byte of every programmed page verified, and only the pages that
// differ programmed: whole updates of a short package against a handheld
// whose pages already hold bytes of their own, with store faults, lost page
// copies, a flash chip without the compare and one whose compare lies,
// and a second run of the same package.
#include "app/main_commands.h"
#include "cli/exit_status.h"
#include "commands/flash_map.h"
#include "demo_package.h"
#include "package/package_index.h"
#include "package_files.h"
#include "sim_fixture.h"
#include "upload/character_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace korvo::test {
namespace {

using sim::RequestKind;

// A recognisable page content that is not what an erased flash holds.
std::vector<std::uint8_t> ownBytes(int seed)
{
    std::vector<std::uint8_t> page(kFlashPageSize);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>((i * 11 + static_cast<std::size_t>(seed) * 37 + 3) & 0x7F);
    return page;
}

class WholePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = writeShortDemoPackage(folder.path(), 2);
        characterPage = characterAddress(package.characters[0].page, 0);
        // The pages whose bytes the update keeps hold bytes of their own.
        keptPages = {kLastFirmwarePage, textRecordAddress(0, 0), kTurnoutListPage, characterPage,
                     kConfigurationRecord};
        start();
        ASSERT_EQ(update(), kExitSuccess);
        reference = fx->handheld().flash();
        cleanPrograms = fx->handheld().totalPagePrograms();
        cleanCopies = fx->sim.requestCount(RequestKind::PageToBuffer1);
        ASSERT_EQ(sim::checkFlashAgainstPackage(reference, package), std::vector<std::string>{});
    }

    // A handheld that has been in use, with the faults given from the start.
    void start(const sim::Faults& faults = {})
    {
        sim::SimulatorConfig config = configForPackage(package);
        config.faults = faults;
        fx = std::make_unique<SimFixture>(config);
        for (std::size_t i = 0; i < keptPages.size(); ++i)
            fx->handheld().writeFlash(keptPages[i], ownBytes(static_cast<int>(i)));
        fx->handheld().setLocoAddress(3);
        LoadPackageIndex(fx->ctx.package, fx->ctx.ui, fx->ctx.decimalSeparator, package.indexPath);
    }

    int update()
    {
        outcome = StartUpdate(fx->ctx);
        return exitStatusFor(outcome);
    }

    bool noted(const std::string& part) const
    {
        return std::any_of(fx->ui.notes.begin(), fx->ui.notes.end(),
                           [&](const std::string& note) { return note.find(part) != std::string::npos; });
    }

    void expectNoTroubleBoxes() const
    {
        for (const auto& box : fx->ui.boxes) {
            EXPECT_NE(box.title, "Timeout") << box.prompt;
            for (const char* trouble : {"Daten ", "Flash Block", "Konfiguration"})
                EXPECT_NE(box.prompt.rfind(trouble, 0), 0u) << box.prompt;
        }
        EXPECT_TRUE(fx->sim.violations().empty()) << fx->sim.violations().front();
    }

    TempFolder folder;
    sim::DemoPackage package;
    int characterPage = 0;
    std::vector<int> keptPages;
    std::unique_ptr<SimFixture> fx;
    UpdateButtonOutcome outcome;
    std::vector<std::uint8_t> reference;
    int cleanPrograms = 0;
    int cleanCopies = 0;
};

TEST_F(WholePages, ACleanRunVerifiesEveryProgrammedPageWhole)
{
    EXPECT_EQ(outcome.run.pagesWritten, cleanPrograms);
    EXPECT_EQ(outcome.run.pagesVerified, outcome.run.pagesWritten) << "the configuration page included";
    EXPECT_EQ(outcome.run.pagesUnchanged, 0);
    for (std::size_t i = 0; i < keptPages.size(); ++i) {
        const auto before = ownBytes(static_cast<int>(i));
        const auto after = fx->handheld().readFlash(keptPages[i], kFlashPageSize);
        // Bytes the package does not write are the page's own, not the buffer's leftovers.
        EXPECT_GT(std::inner_product(before.begin(), before.end(), after.begin(), 0, std::plus<>(),
                                     std::equal_to<>()),
                  200)
            << flashAddressText(keptPages[i]);
    }
    // The last firmware page keeps what it held beyond block 496.
    const auto lastPageBefore = ownBytes(0);
    EXPECT_EQ(fx->handheld().readFlash(kLastFirmwarePage + kBlockBytes, kFlashPageSize - kBlockBytes),
              std::vector<std::uint8_t>(lastPageBefore.begin() + kBlockBytes, lastPageBefore.end()));
    expectNoTroubleBoxes();
}

TEST_F(WholePages, BufferWritesTouchOnlyThePositionsTheRunWrites)
{
    // Records of 8 (characters), 32 (texts, symbol halves), 64 (firmware,
    // assignment) and 128 bytes (configuration) at their own positions, up
    // to four consecutive text records together; the turnout list's four
    // 64-byte parts from byte 8 on.
    for (const auto& write : fx->handheld().bufferWrites()) {
        const bool record = (write.count == 8 || write.count == 32 || write.count == 64 || write.count == 128) &&
                            write.position % write.count == 0;
        const bool texts = write.count % kTextRecordBytes == 0 && write.count <= 4 * kTextRecordBytes &&
                           write.position % kTextRecordBytes == 0;
        const bool listPart = write.count == 64 && write.position % 64 == kTurnoutListPosition &&
                              write.position < kTurnoutListPosition + kTurnoutListValues;
        EXPECT_TRUE(record || texts || listPart) << write.position << " +" << write.count;
        EXPECT_LE(write.position + write.count, kFlashPageSize);
    }
}

struct StoreFault {
    const char* what;
    int address;
};

TEST_F(WholePages, AByteStoredWronglyIsFoundAndMendedWhetherTheRunWroteItOrNot)
{
    const StoreFault faults[] = {
        {"a text byte the run writes", textRecordAddress(0, 0) + 1},
        {"a text page byte the run does not write", textRecordAddress(0, 5) + 3},
        {"a turnout list page byte the run does not write", kTurnoutListPage + 400},
        {"a character page byte the run does not write", characterPage + 8 * 63 + 2},
        {"a configuration page byte the run does not write", kConfigurationRecord + 300},
        {"a byte the last firmware page keeps", kLastFirmwarePage + 100},
        {"a firmware byte", kFirmwareBaseAddress + 0x1234},
    };
    for (const bool compare : {true, false}) {
        for (const auto& c : faults) {
            SCOPED_TRACE(std::string(c.what) + (compare ? "" : ", chip without the compare"));
            sim::Faults f;
            f.storeWrongAddress = c.address;
            f.storeWrongCount = 1;
            f.chipWithoutCompare = !compare;
            start(f);
            EXPECT_EQ(update(), kExitSuccess);
            EXPECT_EQ(fx->sim.faults().storeWrongCount, 0) << "the fault came";
            EXPECT_EQ(fx->handheld().flash(), reference);
            EXPECT_EQ(fx->handheld().pageProgramCount(c.address), 2);
            EXPECT_EQ(outcome.run.pagesVerified, outcome.run.pagesWritten - 1) << "one program did not verify";
            expectNoTroubleBoxes();
        }
    }
}

TEST_F(WholePages, ALostPageCopyIsFoundAndTheKeptBytesStayThePagesOwn)
{
    // Copy 1 is the last firmware page's, 2 the first text page's.
    for (const bool compare : {true, false}) {
        for (const int lost : {1, 2}) {
            SCOPED_TRACE(std::to_string(lost) + (compare ? "" : ", chip without the compare"));
            sim::Faults f;
            f.loseCopyNth = lost;
            f.chipWithoutCompare = !compare;
            start(f);
            EXPECT_EQ(update(), kExitSuccess);
            EXPECT_EQ(fx->handheld().flash(), reference);
            // The compare copies again; without it the page read whole first shows it.
            EXPECT_EQ(fx->sim.requestCount(RequestKind::PageToBuffer1), cleanCopies + (compare ? 1 : 0));
            EXPECT_EQ(fx->handheld().totalPagePrograms(), cleanPrograms + (compare ? 0 : 1));
            expectNoTroubleBoxes();
        }
    }
}

TEST_F(WholePages, AChipWithoutTheCompareIsUpdatedAsBeforeWithPagesReadWhole)
{
    sim::Faults f;
    f.chipWithoutCompare = true;
    start(f);
    EXPECT_EQ(update(), kExitSuccess);
    EXPECT_EQ(fx->handheld().flash(), reference);
    EXPECT_TRUE(noted("Flash-Vergleich nicht verfügbar (Status 0xFF)")) << "for the log and -v";
    EXPECT_EQ(fx->sim.requestCount(RequestKind::StatusRead), 1) << "asked once a run";
    EXPECT_EQ(fx->sim.requestCount(RequestKind::ComparePage), 0);
    EXPECT_EQ(fx->handheld().totalPagePrograms(), cleanPrograms);
    EXPECT_EQ(outcome.run.pagesVerified, outcome.run.pagesWritten);
    EXPECT_EQ(outcome.run.pagesUnchanged, 0);
    // A second run without the compare programs every page again but the
    // configuration, whose two reads agree that it is as it would be written.
    EXPECT_EQ(update(), kExitSuccess);
    EXPECT_EQ(outcome.run.pagesUnchanged, 1);
    EXPECT_EQ(fx->handheld().totalPagePrograms(), 2 * cleanPrograms - 1);
    expectNoTroubleBoxes();
}

TEST_F(WholePages, ACompareThatAlwaysReportsEqualIsFoundByTheFirstConfirmation)
{
    for (const int lostCopy : {0, 2}) {
        SCOPED_TRACE(lostCopy);
        sim::Faults f;
        f.compareAlwaysEqual = true;
        f.loseCopyNth = lostCopy;
        start(f);
        EXPECT_EQ(update(), kExitSuccess);
        EXPECT_EQ(fx->handheld().flash(), reference);
        EXPECT_TRUE(noted("Seite 0x300000 als gleich gemeldet, gelesen aber abweichend"));
        // The first firmware page, then nothing more.
        EXPECT_EQ(fx->sim.requestCount(RequestKind::ComparePage), 1);
        EXPECT_EQ(outcome.run.pagesUnchanged, 0);
        // The page whose copy was lost is read whole after its program, found wrong and programmed again.
        EXPECT_EQ(outcome.run.pagesVerified, outcome.run.pagesWritten - (lostCopy ? 1 : 0));
        expectNoTroubleBoxes();
    }
}

TEST_F(WholePages, AStatusReadThatFindsTheChipBusyIsReadAgain)
{
    sim::Faults f;
    f.compareBusyReads = 1;
    start(f);
    EXPECT_EQ(update(), kExitSuccess);
    EXPECT_EQ(fx->handheld().flash(), reference);
    // The status before the first compare, then two for each compare.
    EXPECT_EQ(fx->sim.requestCount(RequestKind::StatusRead), 1 + 2 * fx->sim.requestCount(RequestKind::ComparePage));
    EXPECT_EQ(fx->handheld().totalPagePrograms(), cleanPrograms);
}

TEST_F(WholePages, TheSamePackageAgainProgramsNothingUnlessEverythingIsToBeWritten)
{
    for (const bool writeAll : {false, true}) {
        SCOPED_TRACE(writeAll);
        start();
        ASSERT_EQ(update(), kExitSuccess);
        const int programs = fx->handheld().totalPagePrograms();
        fx->ctx.device.WriteAll = writeAll;
        fx->ui.boxes.clear();

        EXPECT_EQ(update(), kExitSuccess);
        // The handheld already has the package's version: the question whether to update anyway.
        EXPECT_EQ(fx->ui.countBoxes("Die Handregler Software ist aktuell!\r\r   Ein Update ist nicht notwendig!\r\r"
                                    "    Update trotzdem durchführen? "),
                  1);
        EXPECT_EQ(fx->handheld().flash(), reference);
        EXPECT_TRUE(outcome.run.firmwareConfirmed);
        if (writeAll) {
            EXPECT_EQ(outcome.run.pagesUnchanged, 0);
            EXPECT_EQ(fx->handheld().totalPagePrograms(), programs + cleanPrograms);
            EXPECT_EQ(outcome.run.pagesVerified, cleanPrograms);
        } else {
            EXPECT_EQ(fx->handheld().totalPagePrograms(), programs) << "no page programmed";
            EXPECT_EQ(outcome.run.pagesWritten, 0);
            EXPECT_EQ(outcome.run.pagesUnchanged, cleanPrograms);
            EXPECT_FALSE(noted("Flash-Vergleich")) << "the first \"equal\" was confirmed by a full read";
        }
        expectNoTroubleBoxes();
    }
}

TEST_F(WholePages, OneChangedTextProgramsItsPageAndStopsLookingInItsLanguage)
{
    start();
    ASSERT_EQ(update(), kExitSuccess);
    // The handheld's German text 0 is another now; the package has it as before.
    fx->handheld().writeDisplayText(0, 0, "ANDERS");
    const int programs = fx->handheld().totalPagePrograms();
    const int textPages = fx->handheld().pageProgramCount(textRecordAddress(0, 0));

    EXPECT_EQ(update(), kExitSuccess);
    EXPECT_EQ(fx->handheld().flash(), reference);
    EXPECT_EQ(fx->handheld().pageProgramCount(textRecordAddress(0, 0)), textPages + 1);
    // German's pages after the first one are written without looking; every other block is left as it was.
    const int germanPages = 6;  // texts 0, 51/52, 64, 128, 192, FD/FE: pages 0, 3, 4, 8, 12, 15
    EXPECT_EQ(fx->handheld().totalPagePrograms(), programs + germanPages);
    EXPECT_EQ(outcome.run.pagesWritten, germanPages);
    EXPECT_EQ(outcome.run.pagesUnchanged, cleanPrograms - germanPages);
    expectNoTroubleBoxes();
}

} // namespace
} // namespace korvo::test
