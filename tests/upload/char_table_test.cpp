/*
 * Pins down the mapping between display characters and their codes, for single characters and for
 * whole texts. Encoding a text turns letters into upper case, replaces characters without a code
 * by the blank (39) and fills a fixed number of cells in the caller's buffer. Decoding looks each
 * code up in the table and shows & where there is no character, so the way there and back is exact
 * only for codes 0 to 52.
 */
#include "upload/char_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace korvo {
namespace {

TEST(CharTable, HoldsTheDisplayCharactersAndAmpersandAbove)
{
    InitCharTable();
    const auto& table = CharTable();
    // This is the highest code in use, not the number of characters: codes 0 to 52 make 53
    // entries.
    EXPECT_EQ(CharCount(), 52);
    const std::vector<std::pair<int, std::string>> cases{
        {0, "0"},  {9, "9"},  {10, "A"}, {35, "Z"}, {36, "Ä"}, {37, "Ö"}, {38, "Ü"}, {39, " "},
        {40, "+"}, {41, "-"}, {42, "."}, {43, ":"}, {44, "/"}, {45, "="}, {46, "_"}, {47, "?"},
        {48, "<"}, {49, ">"}, {50, "^"}, {51, "|"}, {52, "]"}, {53, "&"}, {200, "&"}, {255, "&"}};
    for (const auto& [code, character] : cases)
        EXPECT_EQ(table[static_cast<std::size_t>(code)], character) << "code " << code;
}

TEST(CharTable, EveryCharacterOfTheTableMapsBackToItsCode)
{
    const auto& table = CharTable();
    // The bound is inclusive because CharCount() is itself a valid code. The & entries above it
    // are left out, as & encodes to 39.
    for (int code = 0; code <= CharCount(); ++code)
        EXPECT_EQ(CharToCode(table[static_cast<std::size_t>(code)]), code) << table[static_cast<std::size_t>(code)];
}

// The whole string is the key, so AB finds nothing, and neither does \xC3, which is only the first
// byte of a two-byte UTF-8 character.
TEST(CharTable, CharactersWithoutCodeBecomeBlank)
{
    // Exact lookup: lower case is not found here, only through TextToCodes.
    for (const std::string character : {"ß", "!", "&", "é", "a", "ä", "", "AB", "\xC3"})
        EXPECT_EQ(CharToCode(character), 39) << character;
}

TEST(CharTable, UpperCaseCoversLettersAndUmlautsOnly)
{
    EXPECT_EQ(UpperCaseText("weiche äöü z"), "WEICHE ÄÖÜ Z");
    EXPECT_EQ(UpperCaseText("ßéà1-"), "ßéà1-");
}

struct EncodeCase {
    std::string text;
    int length;
    std::vector<int> codes;
};

TEST(CharTable, TextToCodesWritesExactlyLengthCodes)
{
    // The length counts characters, not bytes: ä fills one cell. W is 10 + 22 = 32, AB in 5 cells
    // is padded with 39, and 25 letters in 21 cells stop at U, which is 30.
    const std::vector<EncodeCase> cases{
        {"Weiche 1", 8, {32, 14, 18, 12, 17, 14, 39, 1}},
        {"ä", 1, {36}},
        {"öü", 2, {37, 38}},
        {"ß!&é", 4, {39, 39, 39, 39}},
        {"AB", 5, {10, 11, 39, 39, 39}},
        {"", 3, {39, 39, 39}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", 21,
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
        {"a+b=c?", 6, {10, 40, 11, 45, 12, 47}},
    };
    for (const auto& c : cases) {
        std::array<int, 513> buffer;
        // -7 is no code, so a cell that still holds it was not touched. Writing starts at cell 5;
        // cells 0 to 4 and the one right after the text have to keep it.
        buffer.fill(-7);
        TextToCodes(c.text, buffer, 5, c.length);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(buffer[static_cast<std::size_t>(i)], -7) << c.text;
        for (int i = 0; i < c.length; ++i)
            EXPECT_EQ(buffer[static_cast<std::size_t>(5 + i)], c.codes[static_cast<std::size_t>(i)])
                << c.text << " at " << i;
        EXPECT_EQ(buffer[static_cast<std::size_t>(5 + c.length)], -7) << c.text << ": written beyond length";
    }
}

TEST(CharTable, TextToCodesStaysInsideTheBuffer)
{
    std::array<int, 4> buffer{-1, -1, -1, -1};
    // Starting at 2, a buffer of 4 cells has room for A and B only, though 6 codes are asked for.
    TextToCodes("ABCDEF", buffer, 2, 6);
    EXPECT_EQ(buffer, (std::array<int, 4>{-1, -1, 10, 11}));
}

TEST(CharTable, CodesToTextDecodesThroughTheTable)
{
    struct DecodeCase {
        std::vector<int> codes;
        int start;
        int count;
        std::string text;
    };
    // start and count pick the codes to decode, so the 99s around HALT are passed over; a negative
    // count gives no text, just like 0.
    const std::vector<DecodeCase> cases{
        {{17, 10, 21, 29}, 0, 4, "HALT"},
        {{200}, 0, 1, "&"},
        {{36, 37, 38}, 0, 3, "ÄÖÜ"},
        {{99, 17, 10, 21, 29, 99}, 1, 4, "HALT"},
        {{17, 10}, 0, 0, ""},
        {{17, 10}, 0, -3, ""},
        {{-1, 256, 39}, 0, 3, "&& "},  // not bytes: shown as the unknown character
        {{17, 10}, 1, 5, "A"},         // ends at the buffer's end
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodesToText(c.codes, c.start, c.count), c.text);
}

TEST(CharTable, EncodingThenDecodingGivesTheUpperCaseText)
{
    std::array<int, 513> buffer{};
    // The text has exactly 15 characters, each with a code once in upper case, so nothing is
    // padded, cut off or blanked.
    TextToCodes("Gleis 3: <frei>", buffer, 9, 15);
    EXPECT_EQ(CodesToText(buffer, 9, 15), "GLEIS 3: <FREI>");
}

} // namespace
} // namespace korvo
