// A package that cannot be loaded whole is refused before the command station
// is touched: one box naming the file, nothing sent to the handheld.
#include "update_run_fixture.h"

#include "package/package_index.h"
#include "update/update_run.h"
#include "upload/character_area.h"

#include <filesystem>
#include <functional>
#include <iostream>

namespace korvo::test {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Builds a ten-byte character file: page, slot, then eight pattern bytes of 0x55. Page and slot
// are narrowed to one byte each, so 255 is the highest value that arrives unchanged.
ByteVector characterFile(int page, int slot)
{
    ByteVector bytes(10, 0x55);
    bytes[0] = static_cast<std::uint8_t>(page);
    bytes[1] = static_cast<std::uint8_t>(slot);
    return bytes;
}

// Keeps two sibling temporary folders: the package in `folder` and a foreign file in `outside`.
// Tests write the good files first and then name them in the package index, so a single change is
// enough to spoil the package.
class BadPackageTest : public UpdateRunTest {
protected:
    // A complete, good data package in the fixture's folder; a file outside
    // it that a package must never reach.
    void writeGoodData()
    {
        writeTextFile(folder.file("de.txt"), "01: EINS\r\n");
        // The sizes are the full ones: 2 * 16384 = 32768 bytes here, then 5120 and 512. The short
        // cases below write one byte less.
        writeBinaryFile(folder.file("symbole.bin"), ByteVector(2 * 16384, 1));
        writeBinaryFile(folder.file("zuordnung.bin"), ByteVector(2 * 2560, 2));
        writeBinaryFile(folder.file("liste.bin"), ByteVector(2 * 256, 3));
        // Slot 63 is the last of its page: 512 bytes per page hold 64 slots of 8 bytes. The file
        // also lies in a subfolder, so names with a folder part are covered.
        writeBinaryFile(folder.file("zeichen/z1.bin"), characterFile(31, 63));
        writeTextFile(outside.file("fremd.txt"), "01: FREMD\r\n");
    }

    // Sets names only, relative to the package folder; writeGoodData() has to supply the files.
    void useGoodData(PackageIndex& p)
    {
        p.DeutschFile = "de.txt";
        p.WeichensymboleFile = "symbole.bin";
        p.WeichenzuordnungFile = "zuordnung.bin";
        p.WeichenlisteFile = "liste.bin";
        p.ZeichenFiles = {"zeichen/z1.bin"};
    }

    TempFolder outside;
};

// Each row spoils one thing in an otherwise good package and expects the same refusal, so a
// failing row points to its own damage.
TEST_F(BadPackageTest, NothingIsWrittenAndTheStationIsNotSwitched)
{
    struct Case {
        const char* what;
        std::function<void(const TempFolder& in, const TempFolder& out, PackageIndex&)> damage;
        // Empty where the expected name holds the outside folder's path, which is known only at
        // run time; the name is then read back from EnglischFile.
        std::string reported; // relative to the package folder
        // What Windows or Wine lacks: the row is skipped there.
        bool needsFifo = false;
        bool needsSymlink = false;
    };
    const std::vector<Case> cases{
        {"missing language", [](auto&, auto&, PackageIndex& p) { p.PolnischFile = "fehlt.txt"; }, "fehlt.txt"},
        {"short symbols",
         [](const TempFolder& in, auto&, PackageIndex&) {
             // One byte short of 32768, the closest a truncated file can come to a full one.
             writeBinaryFile(in.file("symbole.bin"), ByteVector(32767, 1));
         },
         "symbole.bin"},
        {"short assignment",
         [](const TempFolder& in, auto&, PackageIndex&) {
             // One byte short of 5120.
             writeBinaryFile(in.file("zuordnung.bin"), ByteVector(5119, 2));
         },
         "zuordnung.bin"},
        {"short turnout list",
         [](const TempFolder& in, auto&, PackageIndex&) { writeBinaryFile(in.file("liste.bin"), ByteVector(511, 3)); },
         "liste.bin"},
        {"short character",
         []([[maybe_unused]] const TempFolder& in, [[maybe_unused]] const TempFolder& out, PackageIndex& p) {
             // Three bytes instead of ten: page 0 and slot 1 are there, but the pattern is cut off
             // after its first byte.
             writeBinaryFile(in.file("z2.bin"), ByteVector{0, 1, 2});
             // Appended behind the good z1.bin, so the check has to go on past the first character
             // file.
             p.ZeichenFiles.push_back("z2.bin");
         },
         "z2.bin"},
        {"character page beyond the area",
         []([[maybe_unused]] const TempFolder& in, [[maybe_unused]] const TempFolder& out, PackageIndex& p) {
             // The first page number past the end, with the valid slot 0, so only the page can be
             // the reason for the refusal.
             writeBinaryFile(in.file("z2.bin"), characterFile(kCharacterAreaPages, 0));
             p.ZeichenFiles.push_back("z2.bin");
         },
         "z2.bin"},
        {"character slot beyond its page",
         []([[maybe_unused]] const TempFolder& in, [[maybe_unused]] const TempFolder& out, PackageIndex& p) {
             // Both bytes at their highest value, 255, far above the last slot, 63.
             writeBinaryFile(in.file("z2.bin"), characterFile(255, 255));
             p.ZeichenFiles.push_back("z2.bin");
         },
         "z2.bin"},
        {"data file is a folder",
         []([[maybe_unused]] const TempFolder& in, [[maybe_unused]] const TempFolder& out, PackageIndex& p) {
             // The name exists in the package folder, so a check for existence alone would let it
             // through.
             std::filesystem::create_directory(in.file("ordner"));
             p.WeichenlisteFile = "ordner";
         },
         "ordner"},
        {"data file is a pipe",
         []([[maybe_unused]] const TempFolder& in, [[maybe_unused]] const TempFolder& out, PackageIndex& p) {
             makeFifo(in.file("rohr.txt"));
             p.EnglischFile = "rohr.txt";
         },
         "rohr.txt", true},
        {"name with a NUL byte", [](auto&, auto&, PackageIndex& p) { p.EnglischFile = std::string("de.txt\0x", 8); },
         std::string("de.txt\0x", 8)},
        {"name leading upwards",
         []([[maybe_unused]] const TempFolder& in, [[maybe_unused]] const TempFolder& out, PackageIndex& p) {
             // Climbs out of the package and into the sibling folder. The target exists and is a
             // well-formed text file, which leaves the path itself as the only reason to refuse
             // it.
             p.EnglischFile = "../" + std::filesystem::path(out.path()).filename().string() + "/fremd.txt";
         },
         ""},
        {"absolute name",
         []([[maybe_unused]] const TempFolder& in, [[maybe_unused]] const TempFolder& out, PackageIndex& p) {
             // The same existing file, this time by its full path.
             p.EnglischFile = out.file("fremd.txt");
         },
         ""},
        {"link leading outside",
         []([[maybe_unused]] const TempFolder& in, [[maybe_unused]] const TempFolder& out, PackageIndex& p) {
             // The name is plain and relative; only following the link shows that it ends outside
             // the package.
             makeSymlink(out.file("fremd.txt"), in.file("link.txt"));
             p.EnglischFile = "link.txt";
         },
         "link.txt", false, true},
    };
    // Tried once before the loop to learn what the system can do. The link's target does not
    // exist, which does not matter for creating a link. Both probes vanish when the first row that
    // runs clears the folder.
    const bool fifos = makeFifo(outside.file("probe-fifo"));
    const bool symlinks = makeSymlink(outside.file("probe"), outside.file("probe-link"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.needsFifo && !fifos) || (c.needsSymlink && !symlinks)) {
            std::cout << "[  SKIPPED ] " << c.what << ": this system makes no " << (c.needsFifo ? "named pipes" : "symbolic links") << "\n";
            continue;
        }
        // Rows leave damaged files, links and pipes behind, so each one starts from empty folders.
        // `outside` is not created again here because writeGoodData() makes missing folders as it
        // writes.
        std::filesystem::remove_all(folder.path());
        std::filesystem::remove_all(outside.path());
        std::filesystem::create_directories(folder.path());
        // The firmware file is valid in each row, so the refusal has to come from the data files.
        writeFirmwareFile(folder.file("funk.bin"), kFileMajor, kFileMinor, 18, 10, 16, funkImage);
        writeGoodData();
        start();
        useGoodData(ctx().package);
        // Comes last so that it overwrites a good file or a good name; run earlier, its damage
        // would be undone by the two calls above.
        c.damage(folder, outside, ctx().package);
        const std::string named = c.reported.empty() ? ctx().package.EnglischFile : c.reported;

        const RunOutcome outcome = RunUpdate(ctx().updateRun());

        EXPECT_EQ(outcome.packageResult, kBadDataFile);
        EXPECT_FALSE(outcome.reachedEnd);
        // An ASSERT because the next lines index boxes[0]. It leaves the whole test, so the
        // remaining rows do not run after a failure here.
        ASSERT_EQ(ui().boxes.size(), 1u);
        EXPECT_EQ(ui().boxes[0].prompt, folder.path() + "/" + named + "\rDatei fehlt oder ist unvollständig!");
        EXPECT_EQ(ui().boxes[0].title, "Fehler!");
        EXPECT_EQ(ui().status(), "Fehler beim Update");
        EXPECT_EQ(fx->station().enterCount(), 0);
        EXPECT_EQ(fx->handheld().totalPagePrograms(), 0);
        // Two request kinds can write to the flash chip, so their sum has to be zero.
        EXPECT_EQ(
            sim().requestCount(sim::RequestKind::WriteSpi) + sim().requestCount(sim::RequestKind::WriteSpiTransfer), 0);
    }
}

// The counterpart to the table: the same good data, undamaged, is accepted and uploaded, which
// shows that the refusals above come from the damage.
TEST_F(BadPackageTest, GoodPackageWithSubfoldersRunsToTheEnd)
{
    writeGoodData();
    start();
    useGoodData(ctx().package);
    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    EXPECT_EQ(outcome.packageResult, kOk);
    EXPECT_EQ(outcome.uploadResult, kOk);
    // Page 31, slot 63 lies at offset 31 * 512 + 63 * 8 = 15872 + 504 = 16376. Only the eight
    // pattern bytes are expected there, without the page and slot bytes that lead the file.
    EXPECT_EQ(fx->handheld().readFlash(kCharacterAreaStart + 31 * 512 + 63 * 8, 8), ByteVector(8, 0x55));
}

// Run from a folder that holds a firmware file of the rejected name: the run
// must not pick that one up instead.
TEST_F(UpdateRunTest, RejectedPackageFlashesNothingWhateverTheWorkingFolderHolds)
{
    TempFolder package;
    // The file says version 1.4 while the index below promises 1.5; this mismatch is what gets the
    // package rejected.
    writeFirmwareFile(package.file("funk.bin"), 1, 4, 18, 10, 16, firmwareTestImage(7));
    writeTextFile(package.file("neu.kup"), "FUNK=funk.bin\r\nFUNKVERSION=1.5\r\n");
    // The working folder belongs to the whole process, so the old one is kept and set again after
    // the run.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path()); // holds a good funk.bin of version 1.5
    start();
    LoadPackageIndex(ctx().package, ctx().ui, ctx().decimalSeparator, package.file("neu.kup"));
    ASSERT_EQ(ui().countBoxes("Falsche Version!"), 1);
    ui().boxes.clear();

    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    std::filesystem::current_path(before);

    EXPECT_TRUE(ui().sawStatus("Fehler im Updatefile!"));
    EXPECT_EQ(fx->handheld().pageProgramCount(kFirmwareBaseAddress), 0);
    // 0xFF is what erased flash reads as, so the full length of the image is checked, not just its
    // first page.
    EXPECT_EQ(flashImage(), ByteVector(funkImage.size(), 0xFF));
    EXPECT_FALSE(outcome.firmwareConfirmed);
}

} // namespace
} // namespace korvo::test
