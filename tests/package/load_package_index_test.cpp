/*
 * Runs LoadPackageIndex on real index and firmware files in a temporary folder and checks what it
 * leaves in the PackageIndex, the message boxes and the two version labels. A load clears the old
 * package, reads the index, then compares each named firmware file's header version with the
 * version the index announces, the Zentrale before the Funk. A mismatch stops there: both firmware
 * names stay empty and the labels untouched, but the data file names are set. Each test must
 * therefore write its firmware files before it loads.
 */
#include "package/firmware_file.h"
#include "package/package_index.h"
#include "package_test_fixture.h"

#include <filesystem>

namespace korvo::test {
namespace {

using Prompts = std::vector<std::string>;

// The index announces Funk version 2.1 while writeFullPackage writes 2.10; both read as the number
// 2.1, so the package is valid. The blanks after nl.txt and the repeated ZEICHEN key are there on
// purpose, as the tests check both.
const char* const kFullIndex = "; Paket 40250\r\n"
                               "ZENTRALE=zentrale.bin\r\n"
                               "FUNK=funk.bin\r\n"
                               "ZENTRALEVERSION=1.5\r\n"
                               "FUNKVERSION=2.1\r\n"
                               "DEUTSCH=Texte_DE.txt\r\n"
                               "NL=nl.txt  \r\n"
                               "WEICHENLISTE=liste.dat\r\n"
                               "ZEICHEN=z1.dat\r\n"
                               "ZEICHEN=z2.dat\r\n";

// What a load fills, without the rest of the program.
class PackageLoadFixture : public PackageFolderFixture {
protected:
    PackageIndex package;
    // Goes only into the label texts; the index itself uses a point in its version numbers.
    char decimalSeparator = ',';
};

class LoadPackageIndexTest : public PackageLoadFixture {
protected:
    // Writes the two firmware files that kFullIndex names. Without them a load of that index ends
    // with message boxes instead of a filled package.
    void writeFullPackage()
    {
        writeFirmware("zentrale.bin", 1, 5);
        writeFirmware("funk.bin", 2, 10);
    }
};

TEST_F(LoadPackageIndexTest, ValidPackageSetsPathsValuesAndLabels)
{
    writeFullPackage();
    LoadPackageIndex(package, ui, decimalSeparator, writeIndex(kFullIndex));

    EXPECT_TRUE(ui.boxes.empty());
    const PackageIndex& p = package;
    EXPECT_EQ(p.PackageFolder, folder());
    // Firmware names become full paths because the load has resolved and opened these files.
    EXPECT_EQ(p.ZentraleFile, folder() + "zentrale.bin");
    EXPECT_EQ(p.FunkFile, folder() + "funk.bin");
    // Data files keep the value as written, relative to the folder.
    EXPECT_EQ(p.DeutschFile, "Texte_DE.txt");
    EXPECT_EQ(p.NlFile, "nl.txt  ");
    EXPECT_EQ(p.WeichenlisteFile, "liste.dat");
    EXPECT_EQ(p.ZeichenFiles, (std::vector<std::string>{"z1.dat", "z2.dat"}));
    // The label shows the number and not the version text of the file, so the header's "2.10"
    // appears as "2,1".
    EXPECT_EQ(ui.funkVersion, "2,1");
    EXPECT_EQ(ui.zentraleVersion, "1,5");
}

TEST_F(LoadPackageIndexTest, LabelsUseTheDecimalSeparatorGiven)
{
    writeFullPackage();
    decimalSeparator = '.';
    LoadPackageIndex(package, ui, decimalSeparator, writeIndex(kFullIndex));
    EXPECT_EQ(ui.funkVersion, "2.1");
    EXPECT_EQ(ui.zentraleVersion, "1.5");
}

// One pairing of an index line with the version bytes in the firmware file.
struct VersionCase {
    const char* name;
    const char* versionLine; // "" = key absent
    int major;
    int minor;
    bool matches;
    // Not looked at when matches is false; the label must then still read "---".
    const char* label; // funk label after a successful load
};

class FirmwareVersionCheckTest : public PackageLoadFixture, public ::testing::WithParamInterface<VersionCase> {};

// The header version is turned into text and read back as a decimal number before the comparison.
// Bytes 1 and 10 give "1.10", which equals 1.1, whereas an announced 1.05 differs from bytes 1 and
// 5, which give 1.5.
TEST_P(FirmwareVersionCheckTest, ComparesTheNumbersExactly)
{
    const auto& c = GetParam();
    writeFirmware("funk.bin", c.major, c.minor);
    LoadPackageIndex(package, ui, decimalSeparator, writeIndex(std::string("FUNK=funk.bin\r\n") + c.versionLine));
    if (c.matches) {
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(package.FunkFile, folder() + "funk.bin");
        EXPECT_EQ(ui.funkVersion, c.label);
        // The index has no ZENTRALE lines, so a successful load empties this label instead of
        // leaving "---" in it.
        EXPECT_EQ(ui.zentraleVersion, "");
    } else {
        ASSERT_EQ(prompts(), Prompts{"Falsche Version!"});
        EXPECT_EQ(ui.boxes[0].title, "Fehler");
        EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
        EXPECT_EQ(ui.boxes[0].buttons, Buttons::Ok);
        EXPECT_EQ(package.FunkFile, "");
        // The load stopped before the labels were set, so the earlier caption is still there.
        EXPECT_EQ(ui.funkVersion, "---");
    }
}

// A missing version key counts as 0 in the comparison. It therefore fails against 1.5 but matches
// a file with version 0.0, and the label is then empty rather than "0". Text after the number is
// ignored, and a whole number is shown without a fraction, so 2.0 becomes "2".
INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareVersionCheckTest,
    ::testing::Values(VersionCase{"one_point_one_is_one_point_ten", "FUNKVERSION=1.1\r\n", 1, 10, true, "1,1"},
                      VersionCase{"one_point_ten_is_one_point_one", "FUNKVERSION=1.10\r\n", 1, 1, true, "1,1"},
                      VersionCase{"same", "FUNKVERSION=1.5\r\n", 1, 5, true, "1,5"},
                      VersionCase{"whole_number", "FUNKVERSION=2\r\n", 2, 0, true, "2"},
                      VersionCase{"text_after_number", "FUNKVERSION=3.7 (neu)\r\n", 3, 7, true, "3,7"},
                      VersionCase{"minor_differs", "FUNKVERSION=1.2\r\n", 1, 3, false, ""},
                      VersionCase{"leading_zero_in_fraction", "FUNKVERSION=1.05\r\n", 1, 5, false, ""},
                      VersionCase{"absent_key_against_1_5", "", 1, 5, false, ""},
                      VersionCase{"absent_key_against_0_0", "", 0, 0, true, ""},
                      VersionCase{"highest_bytes", "FUNKVERSION=255.255\r\n", 255, 255, true, "255,255"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The raw content of a funk.bin whose header cannot be read, with the prompt of the first box it
// must cause.
struct BadFileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* firstBox;
};

// Returns the first bytes of a valid firmware file. The length must not exceed the size of the
// whole file, or the end iterator would lie outside the vector.
std::vector<std::uint8_t> headerPrefix(std::size_t length)
{
    const auto full = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage());
    return {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Differs from a valid file in the first letter only, which shows that the header text is compared
// with its case.
std::vector<std::uint8_t> wrongCaseHeader()
{
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage());
    bytes[0] = 't';
    return bytes;
}

class BadFirmwareHeaderTest : public PackageLoadFixture, public ::testing::WithParamInterface<BadFileCase> {};

// A header failure does not stop the load by itself: the empty version text
// reads as 0 and the comparison that follows reports the wrong version.
TEST_P(BadFirmwareHeaderTest, HeaderBoxThenFalscheVersion)
{
    const auto& c = GetParam();
    writeBinaryFile(dir.file("funk.bin"), c.bytes);
    LoadPackageIndex(package, ui, decimalSeparator,
                     writeIndex("FUNK=funk.bin\r\nFUNKVERSION=1.5\r\nDEUTSCH=de.txt\r\n"));

    // The order matters: the box about the file comes first, then the one about the version. The
    // index announces 1.5, so the 0 from the unread header cannot match.
    ASSERT_EQ(prompts(), (Prompts{c.firstBox, "Falsche Version!"}));
    EXPECT_EQ(ui.boxes[0].title, "Achtung!");
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    // Stopped: no firmware name is kept, the rest is set, the labels keep their captions.
    EXPECT_EQ(package.FunkFile, "");
    EXPECT_EQ(package.DeutschFile, "de.txt");
    EXPECT_EQ(ui.funkVersion, "---");
    EXPECT_EQ(ui.zentraleVersion, "---");
}

// The cuts at 20, 41 and 45 bytes end inside the header line, right after it, and one byte before
// the header is complete. All of them must give the same message as a file of quite different
// content.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFirmwareHeaderTest,
    ::testing::Values(BadFileCase{"empty", {}, "Falsches Fileformat!"},
                      BadFileCase{"shorter_than_header_line", headerPrefix(20), "Falsches Fileformat!"},
                      BadFileCase{"header_line_only", headerPrefix(41), "Falsches Fileformat!"},
                      BadFileCase{"date_cut_off", headerPrefix(45), "Falsches Fileformat!"},
                      BadFileCase{"header_case_differs", wrongCaseHeader(), "Falsches Fileformat!"},
                      BadFileCase{"text_file", {'F', 'U', 'N', 'K', '=', 'x', '\r', '\n'}, "Falsches Fileformat!"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A firmware name that leads to no file is a missing file.
TEST_F(LoadPackageIndexTest, FirmwareThatIsNotThereThenFalscheVersion)
{
    struct Case {
        const char* name;
        const char* file;
        bool folderOfThatName;
    };
    const Case cases[] = {{"missing file", "fehlt.bin", false}, {"a folder", "ordner.bin", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One ui serves both passes, so boxes from the first would otherwise be counted in the
        // second.
        ui.boxes.clear();
        if (c.folderOfThatName)
            std::filesystem::create_directory(dir.file(c.file));
        LoadPackageIndex(package, ui, decimalSeparator,
                         writeIndex(std::string("FUNK=") + c.file + "\r\nFUNKVERSION=1.5\r\n"));
        ASSERT_EQ(prompts(), (Prompts{"Updatefile nicht vorhanden!", "Falsche Version!"}));
        EXPECT_EQ(ui.boxes[0].title, "Achtung!");
        EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
        EXPECT_EQ(package.FunkFile, "");
        // The folder must still be a folder after the load has refused it as firmware.
        EXPECT_EQ(std::filesystem::is_directory(dir.file(c.file)), c.folderOfThatName);
    }
}

// The index lists FUNK first and names a file that does not exist. Only the version box for the
// Zentrale appears, so the order of checking is fixed by the load and not by the lines of the
// index.
TEST_F(LoadPackageIndexTest, ZentraleMismatchStopsBeforeFunkIsCheckedAndKeepsNoFirmware)
{
    writeFirmware("zentrale.bin", 1, 4);
    LoadPackageIndex(package, ui, decimalSeparator,
                     writeIndex("FUNK=fehlt.bin\r\nZENTRALE=zentrale.bin\r\nZENTRALEVERSION=1.5\r\n"
                                "DEUTSCH=de.txt\r\n"));
    EXPECT_EQ(prompts(), Prompts{"Falsche Version!"});
    EXPECT_EQ(package.ZentraleFile, "");
    EXPECT_EQ(package.FunkFile, "");
    EXPECT_EQ(package.DeutschFile, "de.txt");
}

TEST_F(LoadPackageIndexTest, FirmwareNamesLeadingOutsideThePackageAreMissing)
{
    // Good firmware files of the announced version, but outside the package's folder.
    TempFolder outside;
    writeFirmwareFile(outside.file("funk.bin"), 1, 5, 18, 10, 16, firmwareTestImage());
    // Climbs out of the package folder and down into the other temporary folder, which works
    // because both lie in the same parent. The second name in the loop below is the absolute path
    // to the same file.
    const std::string upwards = "../" + std::filesystem::path(outside.path()).filename().string() + "/funk.bin";
    for (const std::string& name : {upwards, outside.file("funk.bin")}) {
        SCOPED_TRACE(name);
        // Without a version key the announced version is 0, the same as for an unread header, so
        // the comparison alone would not reject the file. The name must still be dropped.
        for (const char* versionLine : {"FUNKVERSION=1.5\r\n", ""}) {
            ui.boxes.clear();
            LoadPackageIndex(package, ui, decimalSeparator, writeIndex("FUNK=" + name + "\r\n" + versionLine));
            // Only the first box is compared, because whether a version box follows depends on the
            // version line.
            EXPECT_EQ(prompts().front(), "Updatefile nicht vorhanden!");
            EXPECT_EQ(package.FunkFile, "");
        }
    }
}

TEST_F(LoadPackageIndexTest, NextLoadClearsThePreviousPackage)
{
    writeFullPackage();
    LoadPackageIndex(package, ui, decimalSeparator, writeIndex(kFullIndex));
    // Makes sure the first load did fill the package; otherwise the empty fields below would prove
    // nothing.
    ASSERT_FALSE(package.ZentraleFile.empty());

    std::filesystem::create_directory(dir.file("b"));
    writeFirmware("b/funk.bin", 3, 0);
    // The second index lies in the subfolder b, so its funk.bin must be found there and not beside
    // the first index, where a funk.bin of version 2.10 also exists.
    LoadPackageIndex(package, ui, decimalSeparator, writeIndex("FUNK=funk.bin\r\nFUNKVERSION=3.0\r\n", "b/b.kup"));

    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(package.PackageFolder, dir.file("b/"));
    EXPECT_EQ(package.FunkFile, dir.file("b/funk.bin"));
    EXPECT_EQ(package.ZentraleFile, "");
    EXPECT_EQ(package.DeutschFile, "");
    EXPECT_EQ(package.NlFile, "");
    EXPECT_EQ(package.WeichenlisteFile, "");
    EXPECT_EQ(package.ZeichenCount(), 0);
    EXPECT_EQ(ui.funkVersion, "3");
    // The label still held "1,5" from the first load. A package without Zentrale firmware must
    // empty it.
    EXPECT_EQ(ui.zentraleVersion, "");
}

// Whatever is chosen that is no package index loads an empty package without
// a message, also right after a whole package was loaded.
TEST_F(LoadPackageIndexTest, WhatIsNoIndexLoadsAnEmptyPackageWithoutMessage)
{
    writeFullPackage();
    const std::string noKeys = writeIndex("Dies ist kein Paket.\r\n\r\n; nur Kommentar\r\n", "leer.kup");
    // The folder keeps the separator the system's path gives it.
    const std::string parentFolder = std::filesystem::path(dir.path()).parent_path().string() +
                                     static_cast<char>(std::filesystem::path::preferred_separator);
    struct Case {
        const char* name;
        std::string path;
        std::string packageFolder;
    };
    // The package folder is cut from the chosen path even when nothing can be read there. For the
    // folder case that gives the parent, since the last separator stands before the folder's own
    // name.
    const Case cases[] = {
        {"missing index", dir.file("weg.kup"), folder()},  {"index without keys", noKeys, folder()},
        {"firmware file", dir.file("funk.bin"), folder()}, {"folder", dir.path(), parentFolder},
        {"endless device", "/dev/zero", "/dev/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skips the device on systems that lack it. The missing index does not exist either, but
        // it is a case of its own and must run.
        if (!std::filesystem::exists(c.path) && c.path == "/dev/zero")
            continue;
        // Every pass starts from a full package, so that the empty fields afterwards come from the
        // load under test.
        LoadPackageIndex(package, ui, decimalSeparator, writeIndex(kFullIndex));
        ASSERT_FALSE(package.FunkFile.empty());
        ui.boxes.clear();

        LoadPackageIndex(package, ui, decimalSeparator, c.path);

        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(package.PackageFolder, c.packageFolder);
        EXPECT_EQ(package.ZentraleFile, "");
        EXPECT_EQ(package.FunkFile, "");
        for (int language = 0; language < kLanguageCount; ++language)
            EXPECT_EQ(package.languageFile(language), "") << language;
        EXPECT_EQ(package.WeichenlisteFile, "");
        EXPECT_EQ(package.ZeichenCount(), 0);
        EXPECT_EQ(ui.funkVersion, "");
        EXPECT_EQ(ui.zentraleVersion, "");
    }
}

TEST_F(LoadPackageIndexTest, FirmwareNamesFromWindowsAreResolved)
{
    // Index written on Windows: "\" separators, other case, Windows-1252 "ü".
    std::filesystem::create_directories(dir.file("firmware"));
    // The literal is split because the d after \xBC is a hex digit and would be read as part of
    // the escape.
    writeFirmware("firmware/s\xC3\xBC"
                  "d.bin",
                  1, 5);
    writeFirmware("firmware/funk.bin", 2, 10);
    // 0xDC is the capital "Ü" in Windows-1252, while the file on disk has the small letter in
    // UTF-8. Finding it takes decoding, a change of separator and a comparison without case that
    // also covers letters outside ASCII.
    LoadPackageIndex(package, ui, decimalSeparator,
                     writeIndex("ZENTRALE=Firmware\\S\xDC"
                                "D.BIN\r\nZENTRALEVERSION=1.5\r\n"
                                "FUNK=FIRMWARE\\Funk.Bin\r\nFUNKVERSION=2.1\r\n"));
    EXPECT_TRUE(ui.boxes.empty()) << (ui.boxes.empty() ? "" : ui.boxes[0].prompt);
#ifdef _WIN32
    // The file system ignores case itself: the names stay as the index writes them.
    EXPECT_EQ(package.ZentraleFile, folder() + "Firmware/S\xC3\x9C"
                                               "D.BIN");
    EXPECT_EQ(package.FunkFile, folder() + "FIRMWARE/Funk.Bin");
#else
    // Where case matters, the stored path must carry the spelling found on disk, or opening it
    // later would fail.
    EXPECT_EQ(package.ZentraleFile, folder() + "firmware/s\xC3\xBC"
                                               "d.bin");
    EXPECT_EQ(package.FunkFile, folder() + "firmware/funk.bin");
#endif
}

} // namespace
} // namespace korvo::test
