/*
 * Checks how index text becomes a PackageIndex and two optional version numbers, without opening
 * files. The parser decodes the bytes, splits them into lines and looks in each line for every
 * key, ignoring case; a value runs from behind the "=" to the end of the line. A later line
 * replaces an earlier value, except for ZEICHEN, whose values are collected up to a limit. The
 * stream reader must give the same result as the parser for whole text, whatever the chunk size,
 * and packageFolderOf is checked on its own at the end.
 */
#include "text/text_file.h"
#include "package/package_index.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvo {
namespace {

using Member = std::string PackageIndex::*;

struct ValueCase {
    const char* name;
    std::string text;
    // The field to compare. Cases with two keys use the same text twice with different members.
    Member member;
    std::string expected;
};

class IndexValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IndexValueTest, SetsTheValueAsWritten)
{
    const auto& c = GetParam();
    const ParsedPackageIndex parsed = parsePackageIndexText(c.text);
    EXPECT_EQ(parsed.package.*c.member, c.expected);
}

// A key counts anywhere in a line, even inside a comment or after NUL bytes, and its first
// occurrence starts the value. With two keys in a line each is searched for separately: FUNK gets
// "f.bin ZENTRALE=z.bin" and ZENTRALE still gets "z.bin". The "=" belongs to the key, which keeps
// ZENTRALEVERSION from setting ZENTRALE. In the NUL case the length 23 is 3 leading bytes plus 20
// for the line; without it the string would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, IndexValueTest,
    ::testing::Values(
        ValueCase{"lower_case_key", "deutsch=Texte_DE.txt\r\n", &PackageIndex::DeutschFile, "Texte_DE.txt"},
        ValueCase{"key_inside_a_comment", "; siehe DEUTSCH=de.txt\r\n", &PackageIndex::DeutschFile, "de.txt"},
        ValueCase{"trailing_blanks_kept", "NL=nl.txt  \r\n", &PackageIndex::NlFile, "nl.txt  "},
        ValueCase{"leading_blank_and_case_kept", "Polnisch= PL Texte.TXT\r\n", &PackageIndex::PolnischFile,
                  " PL Texte.TXT"},
        ValueCase{"value_from_first_occurrence", "ENGLISCH=a.txt ENGLISCH=b.txt\r\n", &PackageIndex::EnglischFile,
                  "a.txt ENGLISCH=b.txt"},
        ValueCase{"last_line_wins", "SPANISCH=alt.txt\r\nKommentar\r\nSPANISCH=neu.txt\r\n",
                  &PackageIndex::SpanischFile, "neu.txt"},
        ValueCase{"two_keys_first_runs_to_end", "FUNK=f.bin ZENTRALE=z.bin\r\n", &PackageIndex::FunkFile,
                  "f.bin ZENTRALE=z.bin"},
        ValueCase{"two_keys_second_set_too", "FUNK=f.bin ZENTRALE=z.bin\r\n", &PackageIndex::ZentraleFile, "z.bin"},
        ValueCase{"version_key_is_not_the_file_key", "ZENTRALEVERSION=1.5\r\n", &PackageIndex::ZentraleFile, ""},
        ValueCase{"funk_version_is_not_funk", "FunkVersion=2.1\r\n", &PackageIndex::FunkFile, ""},
        ValueCase{"mixed_case_key", "wEiChEnSyMbOlE=sym.dat\r\n", &PackageIndex::WeichensymboleFile, "sym.dat"},
        ValueCase{"zuordnung", "WEICHENZUORDNUNG=zu.dat\r\n", &PackageIndex::WeichenzuordnungFile, "zu.dat"},
        ValueCase{"liste", "WEICHENLISTE=wl.dat\r\n", &PackageIndex::WeichenlisteFile, "wl.dat"},
        ValueCase{"lf_line_ends", "DAENISCH=da.txt\nCATALAN=ca.txt\n", &PackageIndex::DaenischFile, "da.txt"},
        ValueCase{"cr_line_ends", "DAENISCH=da.txt\rCATALAN=ca.txt\r", &PackageIndex::CatalanFile, "ca.txt"},
        ValueCase{"last_line_without_end", "TSCHECHISCH=cz.txt", &PackageIndex::TschechischFile, "cz.txt"},
        ValueCase{"empty_value", "SCHWEDISCH=\r\n", &PackageIndex::SchwedischFile, ""},
        // Windows-1252: 0xC4 is "Ä", 0x80 is "€", 0xDF is "ß".
        ValueCase{"windows_1252_decoded",
                  "FRANZOESISCH=\xC4nderung\x80_Stra\xDF"
                  "e.txt\r\n",
                  &PackageIndex::FranzoesischFile,
                  "\xC3\x84nderung\xE2\x82\xAC_Stra\xC3\x9F"
                  "e.txt"},
        ValueCase{"key_after_nul_bytes",
                  std::string("\0\0\x01"
                              "ITALIENISCH=it.txt\r\n",
                              23),
                  &PackageIndex::ItalienischFile, "it.txt"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct VersionCase {
    const char* name;
    std::string text;
    // Empty means that the key is absent, which is not the same as 0.0 for a key whose value holds
    // no number.
    std::optional<double> zentrale;
    std::optional<double> funk;
};

class IndexVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(IndexVersionTest, ReadsTheLeadingNumber)
{
    const auto& c = GetParam();
    const ParsedPackageIndex parsed = parsePackageIndexText(c.text);
    EXPECT_EQ(parsed.zentraleVersion, c.zentrale);
    EXPECT_EQ(parsed.funkVersion, c.funk);
}

// Only the number at the start of the value is read, with a point as separator. "1,5" therefore
// stops at the comma and gives 1.0, "2.10" gives 2.1, and "neu" gives 0.0 instead of an empty
// optional.
INSTANTIATE_TEST_SUITE_P(
    Lines, IndexVersionTest,
    ::testing::Values(VersionCase{"absent", "FUNK=f.bin\r\n", std::nullopt, std::nullopt},
                      VersionCase{"both", "ZENTRALEVERSION=1.5\r\nFUNKVERSION=2.10\r\n", 1.5, 2.1},
                      VersionCase{"trailing_zero", "FUNKVERSION=1.50\r\n", std::nullopt, 1.5},
                      VersionCase{"text_after_number", "FUNKVERSION=1.1 beta\r\n", std::nullopt, 1.1},
                      VersionCase{"no_number_is_zero", "zentraleversion=neu\r\n", 0.0, std::nullopt},
                      VersionCase{"comma_is_not_a_point", "FUNKVERSION=1,5\r\n", std::nullopt, 1.0},
                      VersionCase{"last_line_wins", "FUNKVERSION=1.4\r\nFUNKVERSION=1.6\r\n", std::nullopt, 1.6}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(IndexParser, ZeichenLinesAreAddedInFileOrder)
{
    const auto parsed =
        parsePackageIndexText("ZEICHEN=z1.dat\r\nDEUTSCH=de.txt\r\nzeichen=z2.dat\r\nZEICHEN=z3.dat\r\n");
    EXPECT_EQ(parsed.package.ZeichenCount(), 3);
    EXPECT_EQ(parsed.package.ZeichenFiles, (std::vector<std::string>{"z1.dat", "z2.dat", "z3.dat"}));
}

TEST(IndexParser, ZeichenStopsAtOneHundredButOtherKeysGoOn)
{
    std::string text;
    // Five lines more than the limit, so z101.dat to z105.dat must be dropped without pushing out
    // the earlier ones.
    for (int i = 1; i <= 105; ++i)
        text += "ZEICHEN=z" + std::to_string(i) + ".dat\r\n";
    // Both keys share one line: the full list refuses late.dat, but the line is still searched for
    // DEUTSCH.
    text += "ZEICHEN=late.dat DEUTSCH=de.txt\r\n";
    const auto parsed = parsePackageIndexText(text);
    ASSERT_EQ(parsed.package.ZeichenCount(), kMaxZeichenFiles);
    EXPECT_EQ(parsed.package.ZeichenFiles.front(), "z1.dat");
    EXPECT_EQ(parsed.package.ZeichenFiles.back(), "z100.dat");
    EXPECT_EQ(parsed.package.DeutschFile, "de.txt");
}

TEST(IndexParser, OverlongLineIsIgnoredAndTheNextLineStillCounts)
{
    // The line is more than three times the limit. Its DEUTSCH value must not be kept in shortened
    // form, and reading has to find the real line end before the next line can count.
    std::string text = "DEUTSCH=" + std::string(3 * kMaxTextLineBytes, 'x') + "ENGLISCH=hidden.txt\r\n";
    text += "ENGLISCH=en.txt\r\n";
    const auto parsed = parsePackageIndexText(text);
    EXPECT_EQ(parsed.package.EnglischFile, "en.txt");
    EXPECT_EQ(parsed.package.DeutschFile, "");
}

TEST(IndexParser, TodaysEditorsGiveTheNamesOfTheWindows1252Twin)
{
    const std::string windows1252 = "DEUTSCH=Texte_\xC4.txt\r\nZEICHEN=S\xFC" "d.bin\r\n";
    const std::string utf8 = "DEUTSCH=Texte_\xC3\x84.txt\r\nZEICHEN=S\xC3\xBC" "d.bin\r\n";
    // Starts with the byte order mark for UTF-16 with the low byte first.
    std::string utf16 = "\xFF\xFE";
    // Adding a zero byte is enough because "Ä" and "ü" have the same numbers in Windows-1252 and
    // Unicode, 0xC4 and 0xFC. It would not work for characters such as "€", which is 0x80 in one
    // and U+20AC in the other.
    for (const char c : windows1252) {
        utf16 += c;
        utf16 += '\0';
    }
    const auto twin = parsePackageIndexText(windows1252).package;
    // Pins down the reference first, since the loop only compares the other encodings with it.
    ASSERT_EQ(twin.DeutschFile, "Texte_\xC3\x84.txt");
    // UTF-8 without a byte order mark, UTF-8 with one, and UTF-16. The first has no mark, so it
    // must be recognised by its bytes alone.
    for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, utf16}) {
        const auto parsed = parsePackageIndexText(bytes).package;
        EXPECT_EQ(parsed.DeutschFile, twin.DeutschFile);
        EXPECT_EQ(parsed.ZeichenFiles, twin.ZeichenFiles);
    }
}

TEST(IndexParser, LanguageFilesByNumber)
{
    const auto parsed = parsePackageIndexText("DEUTSCH=de\r\nNL=nl\r\nPOLNISCH=pl\r\n");
    EXPECT_EQ(parsed.package.languageFile(0), "de");
    EXPECT_EQ(parsed.package.languageFile(4), "nl");
    EXPECT_EQ(parsed.package.languageFile(10), "pl");
    // A language the index does not name gives an empty string; only a number outside 0 to 10
    // throws.
    EXPECT_EQ(parsed.package.languageFile(1), "");
    EXPECT_THROW((void)parsed.package.languageFile(11), std::out_of_range);
}

// Reading from a file goes through chunks; a CR LF split between two chunks
// must not yield an extra line or lose one.
TEST(IndexParser, StreamReadingDoesNotDependOnChunkSize)
{
    // Mixes CR LF, a lone CR, a lone LF and an empty line, and ends without a line end, so that
    // the last value with its blanks must also survive.
    const std::string text = "FUNK=f.bin\r\nZEICHEN=a\r\n\r\nZEICHEN=b\rZEICHEN=c\nFUNKVERSION=1.2\r\nNL=n  ";
    const auto whole = parsePackageIndexText(text);
    ASSERT_EQ(whole.package.ZeichenCount(), 3);
    // Chunk size 1 splits every CR LF, and text.size() takes in the whole text at once; the sizes
    // between move the cut through all positions.
    for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
        // Each pass needs a new stream, because the one before has been read to its end.
        std::istringstream in(text);
        const auto parsed = readPackageIndex(in, chunk);
        EXPECT_EQ(parsed.package.ZeichenFiles, whole.package.ZeichenFiles) << "chunk " << chunk;
        EXPECT_EQ(parsed.package.FunkFile, "f.bin") << "chunk " << chunk;
        EXPECT_EQ(parsed.package.NlFile, "n  ") << "chunk " << chunk;
        EXPECT_EQ(parsed.funkVersion, 1.2) << "chunk " << chunk;
    }
}

struct FolderCase {
    const char* path;
    const char* folder;
};

// Both "\" and "/" count as separators on every system, and whichever comes last decides:
// "a\b/c.kup" gives "a\b/". The separators are kept as written, and a path without one gives an
// empty folder.
TEST(PackageFolder, UpToAndIncludingTheLastSeparator)
{
    const FolderCase cases[] = {
        {"C:\\Pakete\\neu.kup", "C:\\Pakete\\"},
        {"neu.kup", ""},
        {"/home/anna/pakete/neu.kup", "/home/anna/pakete/"},
        {"a\\b/c.kup", "a\\b/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packageFolderOf(c.path), c.folder) << c.path;
}

} // namespace
} // namespace korvo
