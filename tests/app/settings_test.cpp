/*
 * Exercises the code that reads and writes a user's settings, picks the folder they live in, and
 * loads device constants from an ini beside them. The file tests work in their own TempFolder:
 * they write exact bytes, call the reader and compare fields, so line ends and blanks are part of
 * what is checked. Two rules recur: a settings value is kept as text even when it makes no sense,
 * while a malformed device constant falls back to the default of a fresh DeviceConstants. The
 * folder tests change the process environment and must undo that before they end.
 */
#include "app/device_constants.h"
#include "app/edition.h"
#include "app/settings.h"
#include "package_files.h"
#include "text/utf8_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace korvo::test {
namespace {

// Binary mode keeps "\r\n" as two bytes on Windows too, so callers can compare exact file content.
// A file that cannot be opened gives an empty string, which then shows up as a failed comparison.
std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The package path holds a blank and a comma on purpose: a value takes its whole line, with
// neither quoting nor splitting at commas.
TEST(SettingsFile, RoundTripKeepsEveryValue)
{
    TempFolder folder;
    const std::string path = folder.file("KorvoUpd.cfg");
    Settings settings{"/home/u/Pakete, neu/paket.kup", "3", "/dev/ttyUSB0"};
    ASSERT_TRUE(WriteSettingsFile(path, settings));
    // The format is positional: package, interface type, port, each closed by "\r\n" on every
    // platform. Swapping two lines would still read back without an error, but into the wrong
    // fields.
    EXPECT_EQ(readAll(path), "/home/u/Pakete, neu/paket.kup\r\n3\r\n/dev/ttyUSB0\r\n");
    const Settings read = ReadSettingsFile(path);
    EXPECT_EQ(read.UpdateFile, settings.UpdateFile);
    EXPECT_EQ(read.InterfaceType, "3");
    EXPECT_EQ(read.ComPortNr, "/dev/ttyUSB0");
    // After a successful write no side file with the ending .tmp may be left in the folder.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SettingsFile, ReadingTable)
{
    struct Case {
        const char* content;
        const char* updateFile;
        const char* interfaceType;
        const char* comPort;
        // The number derived from the second line; 0 means no usable type. "7", "zwei" and "3.5"
        // all give 0 while their text stays in InterfaceType, whereas "3.0" is first reduced to
        // "3" and so gives 3.
        int typeNumber;
    } cases[] = {
        {"C:\\Pakete\\neu.kup\r\n 3 \r\n 4 \r\n", "C:\\Pakete\\neu.kup", "3", "4", 3},
        {"\r\n\r\n\r\n", "", "", "", 0},
        {"a.kup\r\n7\r\nCOM3\r\n", "a.kup", "7", "COM3", 0},
        {"a.kup\r\nzwei\r\n1\r\n", "a.kup", "zwei", "1", 0},
        {"a.kup\r\n1\r\n", "a.kup", "1", "", 1},
        {"a.kup\n2\n5\nmore\nlines\n", "a.kup", "2", "5", 2},
        {"", "", "", "", 0},
        // A line 2 or 3 that reads as a whole number in another form is that number.
        {"a.kup\r\n3.0\r\n 4.00 \r\n", "a.kup", "3", "4", 3},
        {"a.kup\r\n3.5\r\n3.\r\n", "a.kup", "3.5", "3.", 0},
        {"a.kup\r\n.0\r\n1.0x\r\n", "a.kup", ".0", "1.0x", 0},
        // A byte-order mark before the first line belongs to no value.
        {"\xEF\xBB\xBF" "a.kup\r\n3\r\n4\r\n", "a.kup", "3", "4", 3},
        {"\xEF\xBB\xBF\r\n1\r\n\r\n", "", "1", "", 1},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.file("s.cfg");
        writeTextFile(path, c.content);
        const Settings s = ReadSettingsFile(path);
        EXPECT_EQ(s.UpdateFile, c.updateFile) << c.content;
        EXPECT_EQ(s.InterfaceType, c.interfaceType) << c.content;
        EXPECT_EQ(s.ComPortNr, c.comPort) << c.content;
        EXPECT_EQ(s.interfaceTypeNumber(), c.typeNumber) << c.content;
    }
}

// A value with a line break would push the later ones down. Written out, "neu\n.kup" would read
// back as package "neu", type ".kup" and port "3", so the writer refuses the whole set.
TEST(SettingsFile, AValueWithALineBreakIsNotWrittenAndTheOldFileStays)
{
    TempFolder folder;
    const std::string path = folder.file("KorvoUpd.cfg");
    ASSERT_TRUE(WriteSettingsFile(path, Settings{"alt.kup", "3", "4"}));
    for (const Settings& bad : {Settings{"neu\n.kup", "3", "4"}, Settings{"neu\r.kup", "3", "4"},
                                Settings{"neu.kup", "3", "COM\r\n4"}}) {
        EXPECT_FALSE(settingsCanBeWritten(bad));
        EXPECT_FALSE(WriteSettingsFile(path, bad));
    }
    // Still the bytes of the first write: three refused writes neither emptied nor shortened the
    // file.
    EXPECT_EQ(readAll(path), "alt.kup\r\n3\r\n4\r\n");
    EXPECT_TRUE(settingsCanBeWritten(Settings{"/home/u/a b, c.kup", "3", "/dev/ttyUSB0"}));
}

// Reading reports no error of its own: a missing file looks the same to the caller as one with
// three empty lines.
TEST(SettingsFile, MissingFileGivesEmptyValues)
{
    const Settings s = ReadSettingsFile("/nonexistent/folder/KorvoUpd.cfg");
    EXPECT_TRUE(s.UpdateFile.empty());
    EXPECT_TRUE(s.InterfaceType.empty());
    EXPECT_TRUE(s.ComPortNr.empty());
}

TEST(SettingsFile, UnwritableFolderKeepsTheOldFileAndReportsFailure)
{
    // Empty values hold no line break, so the refusal can only come from the folder that does not
    // exist.
    EXPECT_FALSE(WriteSettingsFile("/nonexistent/folder/KorvoUpd.cfg", Settings{}));
}

#ifdef _WIN32
TEST(SettingsFolder, ProgramFolderWhenWritableElseAppData)
{
    TempFolder folder;
    EXPECT_EQ(settingsFolder(folder.path()), folder.path());
    // Programs on Windows are unpacked anywhere, also into a folder named bin.
    std::filesystem::create_directories(folder.file("bin"));
    // Differs from the other platforms, where a program folder named bin sends the settings to the
    // user's configuration folder.
    EXPECT_EQ(settingsFolder(folder.file("bin")), folder.file("bin"));
    // A folder that takes no file (here: one that is not there); a user name
    // with an umlaut reaches the program through the wide environment.
    const wchar_t* old = ::_wgetenv(L"APPDATA");
    // Copied at once, because changing the variable may invalidate the pointer that _wgetenv
    // returned. An unset variable is kept as an empty string, and _wputenv_s with an empty value
    // removes the variable, so restoring works in both cases.
    const std::wstring saved = old ? old : L"";
    const std::string appData = folder.file("J\xC3\xBCrgen\\AppData\\Roaming");
    ASSERT_EQ(::_wputenv_s(L"APPDATA", pathFromUtf8(appData).c_str()), 0);
    const std::string chosen = settingsFolder(folder.file("fehlt"));
    // Compared as paths rather than strings, so that "/" and "\" count as the same separator.
    EXPECT_EQ(pathFromUtf8(chosen), pathFromUtf8(appData) / "korvoupd");
    // The test never creates the folders below Jürgen, so settingsFolder has to make the whole
    // chain, not just the last part.
    EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(chosen)));
    ::_wputenv_s(L"APPDATA", saved.c_str());
}
#else
TEST(SettingsFolder, ProgramFolderWhenWritableElseUserConfiguration)
{
    TempFolder folder;
    EXPECT_EQ(settingsFolder(folder.path()), folder.path());
    const std::string home = folder.file("config");
    // The folder is only named here, not created. The final 1 makes setenv replace a value that is
    // already set.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // /proc exists but takes no new files, not even from root, so this case holds whatever account
    // runs the tests.
    EXPECT_EQ(settingsFolder("/proc"), home + "/korvoupd");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/korvoupd"));
    // An installed program's folder is writable here, yet settings go per user.
    std::filesystem::create_directories(folder.file("bin"));
    EXPECT_EQ(settingsFolder(folder.file("bin")), home + "/korvoupd");
    // Tests in one process share the environment; later ones must not be sent into this test's
    // folder.
    unsetenv("XDG_CONFIG_HOME");
}
#endif

TEST(Editions, ClientEditionDiffersOnlyInItsItems)
{
    const Edition maker = editionFor("TVH");
    const Edition client = editionFor("ZRB");
    EXPECT_EQ(maker.windowCaption, "KORVO2-Update V1.1");
    EXPECT_EQ(maker.headingCaption, "KORVOII - Update");
    EXPECT_TRUE(maker.showDigitalSetVersion);
    EXPECT_EQ(maker.DeviceName, "KORVO2");
    // The two editions use different file names, so in a shared folder each one keeps its own
    // settings.
    EXPECT_EQ(maker.ConfigFileName, "KorvoUpd.cfg");
    EXPECT_EQ(client.windowCaption, "Aero Vento - Update");
    EXPECT_EQ(client.headingCaption, "Aero Vento - Update");
    EXPECT_FALSE(client.showDigitalSetVersion);
    EXPECT_EQ(client.thirdInterfaceCaption, "RZ5 oder Interface 41720");
    EXPECT_EQ(client.DeviceName, "AERO VENTO");
    EXPECT_EQ(client.ConfigFileName, "AeroVentoUpd.cfg");
}

TEST(DeviceConstantsFile, OverridesDefaultsAndIgnoresMalformedValues)
{
    TempFolder folder;
    const std::string settings = folder.file("KorvoUpd.cfg");
    // The ini sits in the same folder as the settings file and has the same name with another
    // ending.
    EXPECT_EQ(deviceConstantsPathFor(settings), folder.file("KorvoUpd.ini"));
    // Only [Device] counts, so the 9999 under [Other] must not win although it comes first. The
    // byte lists are hexadecimal, separated by commas.
    writeTextFile(folder.file("KorvoUpd.ini"), "; device\r\n[Other]\r\nLnModeConfirm=9999\r\n[Device]\r\n"
                                               "LnModeConfirm=ab12\r\nRestartConfirmation=01,02,7F\r\n"
                                               "StationEntryKey=01,02,80,04,05,06,07,08,09,0A,0B\r\n");
    const DeviceConstants constants = ReadDeviceConstants(folder.file("KorvoUpd.ini"));
    EXPECT_EQ(constants.LnModeConfirm, "ab12");
    EXPECT_EQ(constants.RestartConfirmation, (std::array<std::uint8_t, 3>{1, 2, 0x7F}));
    // One bad byte discards the whole list: the ten good ones are not mixed with defaults.
    EXPECT_EQ(constants.StationEntryKey, DeviceConstants{}.StationEntryKey) << "0x80 is no 7-bit value";
    EXPECT_EQ(ReadDeviceConstants(folder.file("none.ini")).LnModeConfirm, DeviceConstants{}.LnModeConfirm);
}

// Accepted are 0 to 10 in plain digits, with blanks allowed around the value. Anything else gives
// the default 2: 11 is not lowered to 10, and "007" is refused although it would read as 7.
TEST(DeviceConstantsFile, RequestRetriesTakeAWholeNumberUpToTen)
{
    TempFolder folder;
    EXPECT_EQ(DeviceConstants{}.RequestRetries, 2);
    const std::vector<std::pair<std::string, int>> cases{
        {"RequestRetries=0", 0},   {"RequestRetries = 5 ", 5}, {"RequestRetries=10", 10},
        {"RequestRetries=11", 2},  {"RequestRetries=-1", 2},   {"RequestRetries=1.5", 2},
        {"RequestRetries=zwei", 2}, {"RequestRetries=", 2},    {"RequestRetries=007", 2}};
    for (const auto& [line, expected] : cases) {
        writeTextFile(folder.file("KorvoUpd.ini"), "[Device]\r\n" + line + "\r\n");
        EXPECT_EQ(ReadDeviceConstants(folder.file("KorvoUpd.ini")).RequestRetries, expected) << line;
    }
}

TEST(DeviceConstantsFile, ProgramEachRecordTakesOnlyZeroOrOne)
{
    TempFolder folder;
    EXPECT_FALSE(DeviceConstants{}.ProgramEachRecord);
    const std::vector<std::pair<std::string, bool>> cases{
        {"ProgramEachRecord=1", true}, {"ProgramEachRecord = 1 ", true}, {"ProgramEachRecord=0", false},
        {"ProgramEachRecord=ja", false}, {"ProgramEachRecord=2", false}, {"ProgramEachRecord=", false}};
    for (const auto& [line, expected] : cases) {
        writeTextFile(folder.file("KorvoUpd.ini"), "[Device]\r\n" + line + "\r\n");
        EXPECT_EQ(ReadDeviceConstants(folder.file("KorvoUpd.ini")).ProgramEachRecord, expected) << line;
    }
    // The right key with a valid value, but outside [Device], changes nothing.
    writeTextFile(folder.file("KorvoUpd.ini"), "[Other]\r\nProgramEachRecord=1\r\n");
    EXPECT_FALSE(ReadDeviceConstants(folder.file("KorvoUpd.ini")).ProgramEachRecord);
}

// The default is true, so a typing error leaves the check on. Only the exact text "0" turns it
// off; "00" does not.
TEST(DeviceConstantsFile, VerifyDataIsOnUnlessSwitchedOffByZero)
{
    TempFolder folder;
    EXPECT_TRUE(DeviceConstants{}.VerifyData);
    const std::vector<std::pair<std::string, bool>> cases{
        {"VerifyData=0", false}, {"VerifyData = 0 ", false}, {"VerifyData=1", true},
        {"VerifyData=nein", true}, {"VerifyData=00", true},   {"VerifyData=", true}};
    for (const auto& [line, expected] : cases) {
        // ProgramEachRecord is set to the opposite of its default, so finding it true proves it
        // was read and not left untouched by the VerifyData line after it.
        writeTextFile(folder.file("KorvoUpd.ini"), "[Device]\r\nProgramEachRecord=1\r\n" + line + "\r\n");
        const DeviceConstants constants = ReadDeviceConstants(folder.file("KorvoUpd.ini"));
        EXPECT_EQ(constants.VerifyData, expected) << line;
        EXPECT_TRUE(constants.ProgramEachRecord) << "each key keeps its own value: " << line;
    }
}

// The reverse of VerifyData: off by default, and only the exact text "1" turns it on, so "2" or
// "ja" cannot do so by accident.
TEST(DeviceConstantsFile, WriteAllIsOffUnlessSwitchedOnByOne)
{
    TempFolder folder;
    EXPECT_FALSE(DeviceConstants{}.WriteAll);
    const std::vector<std::pair<std::string, bool>> cases{
        {"WriteAll=1", true}, {"WriteAll = 1 ", true}, {"WriteAll=0", false}, {"WriteAll=ja", false},
        {"WriteAll=2", false}, {"WriteAll=", false}};
    for (const auto& [line, expected] : cases) {
        // VerifyData=0 again departs from its default, which makes the check on it below
        // meaningful.
        writeTextFile(folder.file("KorvoUpd.ini"), "[Device]\r\nVerifyData=0\r\n" + line + "\r\n");
        const DeviceConstants constants = ReadDeviceConstants(folder.file("KorvoUpd.ini"));
        EXPECT_EQ(constants.WriteAll, expected) << line;
        EXPECT_FALSE(constants.VerifyData) << "each key keeps its own value: " << line;
    }
}

} // namespace
} // namespace korvo::test
