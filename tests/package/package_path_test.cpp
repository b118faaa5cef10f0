/*
 * Checks how a file name written in a package index becomes a path on disk, and whether that path
 * stays in the package folder. A table feeds resolvePackagePath with names that differ from the
 * real files in case, separators or trailing characters; the expected spelling can differ on
 * Windows. sameNameIgnoringCase is tried on its own with UTF-8 letters. The last fixture places
 * the package in a wider folder with files outside it and asks packageFile for a path and its
 * inside flag.
 */
#include "package/package_path.h"
#include "package_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace korvo::test {
namespace {

class ResolvePackagePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeTextFile(dir.file("Daten/Texte_DE.txt"), "x");
        writeTextFile(dir.file("Daten/Sprachen/nl.TXT"), "x");
        writeTextFile(dir.file("\xC3\x84nderung.dat"), "x"); // "Änderung.dat"
        // Two files where the file system tells case apart. They decide between an exact match and
        // a case match, and between two case matches: G (0x47) sorts before g (0x67), so GENAU.bin
        // comes first.
        writeTextFile(dir.file("genau.bin"), "x");
        writeTextFile(dir.file("GENAU.bin"), "x");
    }
    std::string folder() const { return dir.path() + "/"; }
    TempFolder dir;
};

struct ResolveCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* written; // as in the index
    const char* found;   // relative to the folder
    // On Windows, where it differs: the file system ignores case itself (and
    // keeps one of GENAU.bin and genau.bin), so an existing name stays as written.
    const char* foundOnWindows = nullptr;
};

class ResolveTableTest : public ResolvePackagePathTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTableTest, FindsTheFileThatExists)
{
    const auto& c = GetParam();
#ifdef _WIN32
    // A null foundOnWindows means one result for both systems. For DATEN\sprachen\NL.txt Windows
    // changes only the separators, while elsewhere each component takes the spelling found on
    // disk: Daten/Sprachen/nl.TXT.
    EXPECT_EQ(resolvePackagePath(folder(), c.written), folder() + (c.foundOnWindows ? c.foundOnWindows : c.found));
#else
    EXPECT_EQ(resolvePackagePath(folder(), c.written), folder() + c.found);
#endif
}

// Components are matched from the left until one is missing. In daten\Fehlt\X.txt the first
// becomes Daten, Fehlt has no match, and from there on the name stays as written apart from its
// separators.
INSTANTIATE_TEST_SUITE_P(
    Names, ResolveTableTest,
    ::testing::Values(ResolveCase{"exact", "Daten/Texte_DE.txt", "Daten/Texte_DE.txt"},
                      ResolveCase{"backslashes", "Daten\\Texte_DE.txt", "Daten/Texte_DE.txt"},
                      ResolveCase{"every_component_ignoring_case", "DATEN\\sprachen\\NL.txt", "Daten/Sprachen/nl.TXT",
                                  "DATEN/sprachen/NL.txt"},
                      ResolveCase{"accented_capital", "\xC3\xA4NDERUNG.DAT", "\xC3\x84nderung.dat", "\xC3\xA4NDERUNG.DAT"},
                      ResolveCase{"exact_wins_over_case_match", "GENAU.bin", "GENAU.bin"},
                      ResolveCase{"several_case_matches_first_in_byte_order", "Genau.BIN", "GENAU.bin", "Genau.BIN"},
                      ResolveCase{"trailing_blanks_and_dots_as_windows_ignores", "daten\\texte_de.txt . ",
                                  "Daten/Texte_DE.txt", "daten/texte_de.txt . "},
                      ResolveCase{"leading_separator", "\\Daten\\Texte_DE.txt", "Daten/Texte_DE.txt"},
                      ResolveCase{"missing_file_keeps_the_rest_as_written", "daten\\Fehlt\\X.txt", "Daten/Fehlt/X.txt",
                                  "daten/Fehlt/X.txt"},
                      ResolveCase{"missing_folder", "Weg\\daten.txt", "Weg/daten.txt"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ResolvePackagePathTest, ResolvedPathOpens)
{
    // Asks the file system instead of comparing strings, so it holds for either spelling of the
    // result.
    EXPECT_TRUE(std::filesystem::is_regular_file(resolvePackagePath(folder(), "daten\\SPRACHEN\\Nl.txt")));
    // The file lies in Daten/Sprachen. A bare name must not be searched for in subfolders.
    EXPECT_FALSE(std::filesystem::exists(resolvePackagePath(folder(), "nl.txt")));
}

TEST_F(ResolvePackagePathTest, FolderWithoutTrailingSeparatorGetsOne)
{
    EXPECT_EQ(resolvePackagePath(dir.path(), "genau.bin"), dir.path() + "/genau.bin");
}

TEST(ResolvePackagePathEmptyFolder, RelativeToTheWorkingFolder)
{
    // An empty folder must not gain a separator: a leading slash would make the path absolute.
    EXPECT_EQ(resolvePackagePath("", "gibt\\es\\nicht.bin"), "gibt/es/nicht.bin");
}

TEST(SameNameIgnoringCase, Letters)
{
    EXPECT_TRUE(sameNameIgnoringCase("Texte_DE.txt", "TEXTE_de.TXT"));
    EXPECT_TRUE(sameNameIgnoringCase("\xC3\x96l", "\xC3\xB6L")); // Öl / öL
    EXPECT_TRUE(sameNameIgnoringCase("\xC5\xA0"
                                     "koda",
                                     "\xC5\xA1"
                                     "KODA"));                  // Š / š
    // These capitals are one code point below their small letters, not 0x20 as with Ö and ö, so
    // one fixed distance cannot serve all pairs.
    EXPECT_TRUE(sameNameIgnoringCase("\xC5\xBD", "\xC5\xBE"));  // Ž / ž
    EXPECT_TRUE(sameNameIgnoringCase("\xC5\xB8", "\xC3\xBF"));  // Ÿ / ÿ
    // The two signs are 0x20 apart, just like the accented letters around them, and must be left
    // out of that rule.
    EXPECT_FALSE(sameNameIgnoringCase("\xC3\x97", "\xC3\xB7")); // × is not ÷
    // A trailing blank counts here, although resolvePackagePath finds a file in spite of one.
    EXPECT_FALSE(sameNameIgnoringCase("a.txt", "a.txt "));
    EXPECT_FALSE(sameNameIgnoringCase("a", "b"));
    // A malformed byte matches only itself.
    EXPECT_TRUE(sameNameIgnoringCase("x\xFF", "X\xFF"));
    // Ä and ä in Latin-1, but each is an incomplete sequence in UTF-8, so they are not taken for a
    // pair of letters.
    EXPECT_FALSE(sameNameIgnoringCase("\xC4", "\xE4"));
}

} // namespace
} // namespace korvo::test

namespace korvo::test {
namespace {

// A package folder inside a wider folder that holds a file the package must
// never reach.
class PackageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeTextFile(outer.file("geheim.txt"), "x");
        writeTextFile(outer.file("fremd/daten.txt"), "x");
        writeTextFile(folder() + "Daten/Texte_DE.txt", "x");
        writeTextFile(folder() + "genau.bin", "x");
        // The chain stops at the first link that cannot be made, so links is true only when all
        // three exist.
        links = makeSymlink(outer.file("geheim.txt"), folder() + "link_hinaus.txt") &&
                makeSymlink(outer.file("fremd"), folder() + "ordner_hinaus") &&
                makeSymlink(folder() + "genau.bin", folder() + "link_innen.bin");
    }
    std::string folder() const { return outer.path() + "/paket/"; }
    TempFolder outer;
    bool links = false; // Wine makes no symbolic links
};

TEST_F(PackageFileTest, NamesLeadingOutsideThePackageFolderAreNotUsed)
{
    struct Case {
        const char* name;
        bool inside;
        bool throughLink = false;
    };
    // Climbing is judged by where it ends: Daten/../genau.bin comes back inside, while
    // Daten\..\..\geheim.txt goes one level too far. A leading separator counts as outside here,
    // although resolvePackagePath alone drops it.
    const Case cases[] = {
        {"genau.bin", true},
        {"daten\\texte_de.txt", true},
        {"Daten/../genau.bin", true},
        {"link_innen.bin", true, true},
        {"../geheim.txt", false},
        {"Daten\\..\\..\\geheim.txt", false},
        {"link_hinaus.txt", false, true},
        {"ordner_hinaus/daten.txt", false, true},
        {"/etc/passwd", false},
        {"\\Daten\\Texte_DE.txt", false},
        {"C:\\Daten\\Texte_DE.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without its link the name would just be a missing file and say nothing about links. The
        // other cases still run.
        if (c.throughLink && !links) {
            std::cout << "[  SKIPPED ] " << c.name << ": this system makes no symbolic links\n";
            continue;
        }
        const PackageFile file = packageFile(folder(), c.name);
        EXPECT_EQ(file.inside, c.inside) << file.path;
        // Compares text only, and a path with ".." or a link behind the folder would pass too.
        // Whether the file may be used is told by inside.
        EXPECT_EQ(file.path.rfind(folder(), 0), 0u) << file.path;
    }
}

} // namespace
} // namespace korvo::test
