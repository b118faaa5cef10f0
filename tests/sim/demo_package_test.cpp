/*
 * Writes demonstration packages into a temporary folder, runs complete updates from them against
 * the simulator on virtual time, and compares the flash left behind with what the package says.
 * Further tests read a package back and compare it with the one written, or take a file away and
 * expect the reading to fail. The comparison is tested as well, on an image assembled here
 * independently of the update, by changing single bytes in it. The temporary folder is declared
 * first in each test, so the files exist as long as the package and the run that use them.
 */
#include "demo_package.h"

#include "package/package_index.h"
#include "package_files.h"
#include "sim_fixture.h"
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace korvo::test {
namespace {

using sim::DemoPackage;
using sim::DemoPackageOptions;

// The simulated handheld reports the package's version after its restart; the tests expect the
// update to find its firmware confirmed by it.
sim::SimulatorConfig configReportingVersion(const DemoPackage& package)
{
    sim::SimulatorConfig config;
    config.handheld.majorAfterRestart = package.major;
    config.handheld.minorAfterRestart = package.minor;
    return config;
}

// One whole run of the package against the simulator on virtual time.
struct DemoRun {
    // The whole run takes place in the constructor, so a test starts from a finished update. The
    // index has to be loaded and the port opened before RunUpdate is called.
    explicit DemoRun(const DemoPackage& package) : fx(configReportingVersion(package))
    {
        LoadPackageIndex(fx.ctx.package, fx.ctx.ui, fx.ctx.decimalSeparator, package.indexPath);
        fx.openPort();
        outcome = RunUpdate(fx.ctx.updateRun());
    }
    // Returns a copy, which stays as it was when taken.
    std::vector<std::uint8_t> flash() { return fx.handheld().flash(); }

    SimFixture fx;
    RunOutcome outcome;
};

TEST(DemoPackage, WholeUpdateLeavesTheFlashAsThePackageSays)
{
    TempFolder folder;
    const DemoPackage package = sim::writeDemoPackage(folder.path());
    DemoRun run(package);

    // Boxes as such are allowed during an update; only those with a title for a timeout or an
    // error fail the test.
    for (const auto& box : run.fx.ui.boxes)
        for (const char* title : {"Timeout", "Fehler", "Fehler!"})
            EXPECT_NE(box.title, title) << box.prompt;
    EXPECT_TRUE(run.outcome.reachedEnd);
    EXPECT_TRUE(run.outcome.firmwareConfirmed);
    EXPECT_TRUE(run.outcome.uploadRan);
    EXPECT_EQ(run.outcome.uploadResult, kOk);
    EXPECT_EQ(run.fx.ui.status(), "Update beendet");
    // The part after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list. The same holds for the differences below.
    EXPECT_TRUE(run.fx.sim.violations().empty()) << run.fx.sim.violations().front();

    const auto differences = sim::checkFlashAgainstPackage(run.flash(), package);
    EXPECT_TRUE(differences.empty()) << differences.front();
    // The radio handheld got its own firmware, not the starter set's.
    EXPECT_FALSE(sim::checkFlashAgainstPackage(run.flash(), package, 2).empty());
    // Still recognised as the radio handheld after the upload.
    EXPECT_EQ(run.fx.handheld().readFlash(textRecordAddress(0, 51), 5),
              (std::vector<std::uint8_t>{4, 15, 27, 14, 18})); // F R E I
}

TEST(DemoPackage, FirmwareOnlyPackageNeedsNoDataFiles)
{
    TempFolder folder;
    DemoPackageOptions options;
    options.firmwareOnly = true;
    const DemoPackage package = sim::writeDemoPackage(folder.path(), options);
    EXPECT_EQ(package.files.size(), 3u);   // two firmware files and the index
    DemoRun run(package);
    EXPECT_TRUE(run.outcome.firmwareConfirmed);
    EXPECT_EQ(run.outcome.uploadResult, kOk);
    const auto differences = sim::checkFlashAgainstPackage(run.flash(), package);
    EXPECT_TRUE(differences.empty()) << differences.front();
}

TEST(DemoPackage, ShortPackageKeepsEveryPageAndTheTextsDetectionReads)
{
    TempFolder folder;
    DemoPackageOptions options;
    options.textStep = 16;
    const DemoPackage package = sim::writeDemoPackage(folder.path(), options);
    // Language 0 is copied into a plain list of strings so that its lines can be searched by
    // content: in a short package a line's position no longer equals its number.
    const std::vector<std::string> german(package.languageLines[0].begin(), package.languageLines[0].end());
    EXPECT_EQ(german.size(), 20u);   // 00, 10 .. F0, FD, FE, 33 and 34
    EXPECT_NE(std::find(german.begin(), german.end(), "33: FREI"), german.end());
    EXPECT_NE(std::find(german.begin(), german.end(), "34: BELEGT"), german.end());
    // Two lines fewer than language 0: the sixteen stepped numbers with FD and FE, but not 33 and
    // 34.
    EXPECT_EQ(package.languageLines[10].size(), 18u);
    // The umlauts are single bytes. A hex escape takes in every hex digit that follows it, so it
    // can stand directly before "n" or a blank, but not before a letter from a to f.
    EXPECT_EQ(package.languageLines[10].back(), "FE: gr\xFCn \xE4\xF6\xFC sprache 10");

    DemoRun run(package);
    EXPECT_EQ(run.outcome.uploadResult, kOk);
    const auto differences = sim::checkFlashAgainstPackage(run.flash(), package);
    EXPECT_TRUE(differences.empty()) << differences.front();
}

TEST(DemoPackage, ReadBackEqualsWhatWasWritten)
{
    TempFolder folder;
    DemoPackageOptions options;
    options.major = 2;
    options.minor = 10;
    options.characterCount = 3;
    const DemoPackage written = sim::writeDemoPackage(folder.path(), options);
    DemoPackage read;
    std::string error;
    ASSERT_TRUE(sim::readDemoPackage(written.indexPath, read, error)) << error;
    EXPECT_EQ(read.major, 2);
    EXPECT_EQ(read.minor, 10);
    EXPECT_EQ(read.day, options.day);
    EXPECT_EQ(read.funkImage, written.funkImage);
    EXPECT_EQ(read.zentraleImage, written.zentraleImage);
    // The two images have to differ, otherwise the comparisons above would not notice if they were
    // read back swapped.
    EXPECT_NE(read.funkImage, read.zentraleImage);
    EXPECT_EQ(read.languageLines, written.languageLines);
    // In a full package the position is the number: hexadecimal 33 is 51.
    EXPECT_EQ(read.languageLines[0][51], "33: FREI");
    EXPECT_EQ(read.languageLines[0][52], "34: BELEGT");
    EXPECT_EQ(read.symbols, written.symbols);
    EXPECT_EQ(read.assignment, written.assignment);
    EXPECT_EQ(read.turnoutList, written.turnoutList);
    // Stops the test here if the count is wrong, since the loop reads three entries from both
    // lists.
    ASSERT_EQ(read.characters.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.characters[i].page, written.characters[i].page);
        EXPECT_EQ(read.characters[i].slot, written.characters[i].slot);
        EXPECT_EQ(read.characters[i].bitmap, written.characters[i].bitmap);
    }

    // The index loads without a box: both firmware files carry the announced version.
    SimFixture fx;
    LoadPackageIndex(fx.ctx.package, fx.ctx.ui, fx.ctx.decimalSeparator, written.indexPath);
    EXPECT_TRUE(fx.ui.boxes.empty()) << fx.ui.boxes.front().prompt;
    EXPECT_EQ(fx.ctx.package.ZeichenCount(), 3);
    EXPECT_EQ(fx.ui.funkVersion, "2,1");   // 2.10 reads as the number 2.1
}

TEST(DemoPackage, ReadingAPackageWithAMissingFileFails)
{
    TempFolder folder;
    const DemoPackage written = sim::writeDemoPackage(folder.path());
    // Removed only after writing, so the index is intact and still names the file.
    std::remove(written.symbolsPath.c_str());
    DemoPackage read;
    std::string error;
    EXPECT_FALSE(sim::readDemoPackage(written.indexPath, read, error));
    EXPECT_NE(error.find("SYMBOLE.BIN"), std::string::npos) << error;
}

// The flash an update must leave, built by hand from the package, so that the
// check is itself checked: every area it names must catch one wrong byte.
std::vector<std::uint8_t> expectedFlash(const DemoPackage& package)
{
    // Starts as erased flash, so everything the package does not write stays 0xFF. Needs a full
    // package, because the loops below read every text number of every language.
    std::vector<std::uint8_t> flash(kFlashBytes, 0xFF);
    std::copy(package.funkImage.begin(), package.funkImage.end(), flash.begin() + kFirmwareBaseAddress);
    for (int language = 0; language < sim::kDemoLanguageCount; ++language) {
        for (int number = 0; number < kTextsPerLanguage; ++number) {
            const std::string& line = package.languageLines[static_cast<std::size_t>(language)][static_cast<std::size_t>(number)];
            // A line is two hex digits, a colon and a blank, then the text, cut to 21 characters.
            // "33: FREI" gives "FREI".
            std::string text = line.substr(4, 21);
            // An empty text is stored as 21 blanks, not as length 0: the length byte is 21 and
            // each code is 39.
            if (text.empty())
                text.assign(21, ' ');
            const auto record = static_cast<std::size_t>(textRecordAddress(language, number));
            // A record begins with the length and continues with the codes; the bytes behind them
            // keep their 0xFF. "FREI" is stored as 4, 15, 27, 14, 18.
            flash[record] = static_cast<std::uint8_t>(text.size());
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Made unsigned before comparing: where char is signed, 0xE4 would be negative and
                // never match the umlauts below.
                const auto c = static_cast<std::uint8_t>(text[i]);
                // 39 stands for the blank and for every character that none of the ranges below
                // covers. Small and capital letters share their codes.
                int code = 39;
                if (c >= '0' && c <= '9')
                    code = c - '0';
                else if (c >= 'A' && c <= 'Z')
                    code = c - 'A' + 10;
                else if (c >= 'a' && c <= 'z')
                    code = c - 'a' + 10;
                else if (c == 0xE4)
                    code = 36;
                else if (c == 0xF6)
                    code = 37;
                else if (c == 0xFC)
                    code = 38;
                flash[record + 1 + i] = static_cast<std::uint8_t>(code);
            }
        }
    }
    for (std::size_t k = 0; k < package.symbols.size(); ++k)
        flash[kSymbolAreaStart + k] = static_cast<std::uint8_t>(package.symbols[k]);
    // Bounded by the number of values the update writes, not by the size of the package's list.
    for (std::size_t k = 0; k < kAssignmentValuesWritten; ++k)
        flash[kAssignmentAreaStart + k] = static_cast<std::uint8_t>(package.assignment[k]);
    for (std::size_t n = 0; n < kTurnoutListValues; ++n)
        flash[kTurnoutListPage + kTurnoutListPosition + n] = static_cast<std::uint8_t>(package.turnoutList[n]);
    for (const auto& character : package.characters)
        std::copy(character.bitmap.begin(), character.bitmap.end(),
                  flash.begin() + characterAddress(character.page, character.slot));
    flash[kConfigurationRecord + kConfigurationPosition] = 0;
    flash[kConfigurationRecord + kConfigurationPosition + 1] = 1;
    flash[kConfigurationRecord + kConfigurationPosition + 2] = 0;
    return flash;
}

TEST(DemoPackage, CheckNamesTheAreaOfEveryWrongByte)
{
    TempFolder folder;
    const DemoPackage package = sim::writeDemoPackage(folder.path());
    const std::vector<std::uint8_t> good = expectedFlash(package);
    // The untouched image must pass first; otherwise a difference found below could not be put
    // down to the changed byte.
    ASSERT_TRUE(sim::checkFlashAgainstPackage(good, package).empty())
        << sim::checkFlashAgainstPackage(good, package).front();

    // The addresses lie mostly at the edges, such as the first and last firmware byte or the last
    // turnout list value, where a range that is off by one would show.
    struct Case {
        int address;
        const char* area;
    } cases[] = {
        {kFirmwareBaseAddress, "firmware (FUNK=)"},
        {kFirmwareBaseAddress + kFirmwareAreaBytes - 1, "firmware (FUNK=)"},
        {textRecordAddress(3, 0x1A) + 2, "texts of language 3"},  // a code
        {textRecordAddress(10, 0x10), "texts of language 10"},    // the length of the cut text
        {textRecordAddress(0, 0xFD) + 21, "texts of language 0"}, // the last blank of the empty text
        {textRecordAddress(0, 40) + 30, "texts of language 0"},   // behind a text's codes: 0xFF
        {symbolHalfAddress(9, 1) + 31, "turnout symbols"},        // last byte of a second half
        {kAssignmentAreaStart + kAssignmentValuesWritten - 1, "symbol assignment"},
        {kTurnoutListPage + kTurnoutListPosition + kTurnoutListValues - 1, "turnout list"},
        {characterAddress(package.characters[19].page, package.characters[19].slot) + 7, "characters"},
        {kConfigurationRecord + kConfigurationPosition + 1, "configuration bytes 8..10"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so exactly one byte is wrong at a time.
        auto flash = good;
        // Flipping one bit changes the byte whatever its value was.
        flash[static_cast<std::size_t>(c.address)] ^= 0x01;
        const auto differences = sim::checkFlashAgainstPackage(flash, package);
        // Exactly one entry: the neighbouring areas must not report the byte too.
        ASSERT_EQ(differences.size(), 1u) << c.area;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the entry begins with the area and a count of one.
        EXPECT_EQ(differences[0].rfind(std::string(c.area) + ": 1 byte(s) differ", 0), 0u) << differences[0];
    }

    // Bytes outside what the package writes are nobody's business.
    auto flash = good;
    flash[kTurnoutListPage + 300] ^= 0xFF;                        // behind the turnout list
    flash[kConfigurationRecord + kLocoAddressLowPosition] = 0x05; // loco address
    EXPECT_TRUE(sim::checkFlashAgainstPackage(flash, package).empty());

    // A short image lacks the bytes at the top.
    flash.resize(kFirmwareBaseAddress);
    // The image now ends where the firmware would begin, so the comparison has to report the
    // absent bytes rather than read past the end.
    const auto differences = sim::checkFlashAgainstPackage(flash, package);
    ASSERT_FALSE(differences.empty());
    EXPECT_NE(differences[0].find("found nothing"), std::string::npos) << differences[0];
}

} // namespace
} // namespace korvo::test
