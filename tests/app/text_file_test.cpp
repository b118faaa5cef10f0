#include "text/text_file.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// "Grüße, Ärger" in each form a package file may come in.
const std::string kWindows1252 = "Gr\xFC\xDF"
                                 "e, \xC4rger";
const std::string kUtf8 = "Gr\xC3\xBC\xC3\x9F"
                          "e, \xC3\x84rger";
const std::string kUtf16Le =
    std::string("\xFF\xFE", 2) + std::string("G\0r\0\xFC\0\xDF\0e\0,\0 \0\xC4\0r\0g\0e\0r\0", 24);
const std::string kUtf16Be =
    std::string("\xFE\xFF", 2) + std::string("\0G\0r\0\xFC\0\xDF\0e\0,\0 \0\xC4\0r\0g\0e\0r", 24);

TEST(TextFile, EveryEncodingGivesTheTextOfItsWindows1252Twin)
{
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"Windows-1252", kWindows1252, TextEncoding::Windows1252},
        {"UTF-8", kUtf8, TextEncoding::Utf8},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + kUtf8, TextEncoding::Utf8WithMark},
        {"UTF-16 little-endian", kUtf16Le, TextEncoding::Utf16LittleEndian},
        {"UTF-16 big-endian", kUtf16Be, TextEncoding::Utf16BigEndian},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectTextEncoding(c.bytes), c.encoding);
        EXPECT_EQ(decodeText(c.bytes), kUtf8);
    }
}

TEST(TextFile, OnlyWholeValidUtf8IsReadAsUtf8)
{
    // ASCII alone reads the same either way.
    EXPECT_EQ(detectTextEncoding("01: STOP\r\n"), TextEncoding::Windows1252);
    // One byte that cannot be UTF-8 makes the whole file Windows-1252.
    EXPECT_EQ(decodeText("\xC3\xA4 \xE4"), "\xC3\x83\xC2\xA4 \xC3\xA4");
    // Overlong forms and encoded surrogates are no UTF-8.
    EXPECT_EQ(detectTextEncoding("\xC0\xAF"), TextEncoding::Windows1252);
    EXPECT_EQ(detectTextEncoding("\xED\xA0\x80"), TextEncoding::Windows1252);
    // Inside a file marked as UTF-8, a broken sequence becomes U+FFFD.
    EXPECT_EQ(decodeText("\xEF\xBB\xBF"
                         "a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // UTF-16: a pair makes one character, a lone half and an odd last byte U+FFFD.
    EXPECT_EQ(decodeText(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(decodeText(std::string("\xFF\xFE\x00\xDCx", 5)), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

std::vector<std::string> texts(const std::vector<TextLine>& lines)
{
    std::vector<std::string> result;
    for (const auto& line : lines)
        result.push_back(line.tooLong ? "<too long>" : line.text);
    return result;
}

using Lines = std::vector<std::string>;

TEST(TextFile, LinesEndAtCrLfLfOrALoneCr)
{
    EXPECT_EQ(texts(splitTextLines("a\r\nb\nc\rd")), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(texts(splitTextLines("a\r\rb\n\r\n")), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(texts(splitTextLines("a\r")), Lines{"a"});
    EXPECT_EQ(texts(splitTextLines("")), Lines{});
    // UTF-16 line ends are found after decoding.
    EXPECT_EQ(texts(textFileLines(std::string("\xFF\xFE"
                                              "a\0\r\0b\0",
                                              8))),
              (Lines{"a", "b"}));
}

TEST(TextFile, OverlongLineIsMarkedAndTheNextOneCounts)
{
    const std::string longest(kMaxTextLineBytes, 'x');
    EXPECT_EQ(texts(splitTextLines(longest + "\r\nok")), (Lines{longest, "ok"}));
    EXPECT_EQ(texts(splitTextLines(longest + "y\rok")), (Lines{"<too long>", "ok"}));
    EXPECT_EQ(texts(splitTextLines(longest + "y")), Lines{"<too long>"});
}

TEST(TextFile, WhatStandsAtTheBoundOfACutFileIsMalformed)
{
    EXPECT_EQ(texts(splitTextLines("a\r\nbc", true)), (Lines{"a", "<too long>"}));
    EXPECT_EQ(texts(splitTextLines("a\r\n", true)), (Lines{"a", "<too long>"}));
}

} // namespace
} // namespace korvo::test
