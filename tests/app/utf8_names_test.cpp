// Names of files outside ASCII (German users have umlauts in their folder
// names): every way the program reaches a file takes a UTF-8 name, also on
// Windows, where a narrow name would go through the ANSI code page.
#include "app/settings.h"
#include "app/traffic_log_file.h"
#include "package/package_path.h"
#include "package_files.h"
#include "text/bounded_file.h"
#include "text/utf8_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvo::test {
namespace {

struct Utf8NameCase {
    const char* what;
    const char* name;         // relative to a fresh folder, as written on disk
    const char* indexName;    // as a package index may name it
};

class Utf8NamesTest : public ::testing::TestWithParam<Utf8NameCase> {
protected:
    TempFolder dir;
};

TEST_P(Utf8NamesTest, EveryWayToAFileTakesTheName)
{
    const Utf8NameCase& c = GetParam();
    const std::string path = dir.file(c.name);
    writeTextFile(path, "a.kup\r\n3\r\n4\r\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(pathFromUtf8(path)));
    EXPECT_EQ(utf8FromPath(pathFromUtf8(path)), path);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readFileStart(path, 100, bytes));
    EXPECT_EQ(bytes.size(), 13u);

    EXPECT_EQ(ReadSettingsFile(path).ComPortNr, "4");
    ASSERT_TRUE(WriteSettingsFile(path, Settings{"b.kup", "1", "7"}));
    EXPECT_EQ(ReadSettingsFile(path).UpdateFile, "b.kup");

    // Found from the index's spelling (other case, "\" as separator) and
    // known to lie inside the package folder.
    const PackageFile file = packageFile(dir.path() + "/", c.indexName);
    EXPECT_TRUE(file.inside);
    ASSERT_TRUE(readFileStart(file.path, 100, bytes)) << file.path;
    EXPECT_EQ(bytes.size(), 13u);

    TrafficLogFile log;
    std::string error;
    const std::string logPath = path + ".log";
    ASSERT_TRUE(log.open(logPath, error)) << error;
    log.stream() << "x";
    log.stream().flush();
    EXPECT_EQ(std::filesystem::file_size(pathFromUtf8(logPath)), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Utf8NamesTest,
    ::testing::Values(Utf8NameCase{"umlaut", "s\xC3\xBC" "d.bin", "S\xC3\x9C" "D.BIN"},
                      Utf8NameCase{"folder_of_a_user", "J\xC3\xBCrgen/Pakete/KorvoUpd.cfg",
                                   "j\xC3\xBCrgen\\PAKETE\\korvoupd.cfg"},
                      Utf8NameCase{"sharp_s_and_blanks", "Stra\xC3\x9F" "e und Gleis/d\xC3\xA4ten.txt",
                                   "Stra\xC3\x9F" "e und Gleis\\D\xC3\x84TEN.TXT"},
                      Utf8NameCase{"outside_the_western_code_page", "\xC5\x81\xC3\xB3" "d\xC5\xBA/\xE2\x82\xAC.bin",
                                   "\xC5\x81\xC3\x93" "D\xC5\xB9\\\xE2\x82\xAC.BIN"}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

} // namespace
} // namespace korvo::test
