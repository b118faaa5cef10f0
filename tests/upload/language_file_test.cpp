/*
 * Checks how the bytes of a language file become texts, through parseLanguageFile alone and
 * through UploadLanguageFile into a simulated flash. uploadedTexts gives each file a new handheld
 * and returns part of its flash, so that encodings can be compared byte by byte. The last test
 * uses UploadTest to see the box and the flash together.
 */
#include "upload/language_file.h"

#include "text/text_file.h"
#include "upload/language_texts.h"
#include "upload_fixture.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// Two pages of language 3 as a run leaves them.
ByteVector uploadedTexts(const std::string& fileBytes)
{
    SimFixture fx;
    fx.openPort();
    TempFolder folder;
    writeTextFile(folder.file("texte.txt"), fileBytes);
    EXPECT_EQ(UploadLanguageFile(fx.ctx.uploadTarget(), folder.file("texte.txt"), 3), kOk);
    EXPECT_TRUE(fx.ui.boxes.empty());
    // 1024 bytes are the 32 records for numbers 0x00 to 0x1F; a text with a higher number would
    // not be seen here.
    return fx.handheld().readFlash(textRecordAddress(3, 0), 2 * 512);
}

std::string utf16LittleEndian(const std::string& latin1)
{
    std::string bytes = "\xFF\xFE";
    // A zero after the byte gives the right UTF-16 unit only where the byte equals the code point,
    // as 0xFC does for ü. The euro sign, 0x80 in Windows-1252, would come out wrong.
    for (const char c : latin1) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(LanguageFileEncodings, TodaysEditorsWriteTheSameTextsAsTheWindows1252Twin)
{
    // Umlauts (with their own codes), ß and é (without), in lower and upper case.
    const std::string windows1252 = "01: Gr\xFC\xDF"
                                    "e \xE4\xF6\xFC\r\n"
                                    "12: \xC4RGER \xE9t\xE9\r\n"
                                    "13: \xD6l\r\n";
    // The literal is cut before the e because a hex escape takes in the hex digits that follow it.
    const std::string utf8 = "01: Gr\xC3\xBC\xC3\x9F"
                             "e \xC3\xA4\xC3\xB6\xC3\xBC\r\n"
                             "12: \xC3\x84RGER \xC3\xA9t\xC3\xA9\r\n"
                             "13: \xC3\x96l\r\n";
    const ByteVector expected = uploadedTexts(windows1252);
    // Ties the twin to known codes: without it, the same mistake in each encoding would pass. The
    // length 9 counts characters, though the UTF-8 text has 14 bytes.
    ASSERT_EQ(ByteVector(expected.begin() + 32, expected.begin() + 32 + 10),
              (ByteVector{9, 16, 27, 38, 39, 14, 39, 36, 37, 38})); // "GRÜ E ÄÖÜ"

    EXPECT_EQ(uploadedTexts(utf8), expected) << "UTF-8";
    EXPECT_EQ(uploadedTexts("\xEF\xBB\xBF" + utf8), expected) << "UTF-8 with byte-order mark";
    EXPECT_EQ(uploadedTexts(utf16LittleEndian(windows1252)), expected) << "UTF-16";
}

TEST(LanguageFileLines, ALoneCrEndsALineLikeLfAndCrLf)
{
    // CR LF must count as one end. Taken as two it would leave an empty line, and that is
    // malformed.
    const LanguageFile file = parseLanguageFile("01: EINS\r02: ZWEI\n03: DREI\r\n04: VIER\r");
    EXPECT_FALSE(file.malformed);
    ASSERT_EQ(file.texts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(file.texts[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(file.texts[0].text, "EINS");
    EXPECT_EQ(file.texts[3].text, "VIER");
}

TEST(LanguageFileLines, LoneCrFileIsWrittenTextByText)
{
    const ByteVector flash = uploadedTexts("00: NULL\r01: EINS\r02: ZWEI\r");
    EXPECT_EQ(ByteVector(flash.begin(), flash.begin() + 5), (ByteVector{4, 23, 30, 21, 21}));
    EXPECT_EQ(ByteVector(flash.begin() + 32, flash.begin() + 37), (ByteVector{4, 14, 18, 23, 28}));
    EXPECT_EQ(flash[64], 4);
}

TEST(LanguageFileLines, OverlongLineIsMalformedAndEndsTheFile)
{
    const LanguageFile file =
        parseLanguageFile("01: EINS\r\n02: " + std::string(kMaxTextLineBytes, 'X') + "\r\n03: DREI\r\n");
    EXPECT_TRUE(file.malformed);
    ASSERT_EQ(file.texts.size(), 1u);
    EXPECT_EQ(file.texts[0].text, "EINS");
}

TEST_F(UploadTest, OverlongLanguageLineShowsTheFormatBoxAfterTheLinesBeforeIt)
{
    const auto name = addTextFile("lang.txt", "01: EINS\r\n02: " + std::string(2u << 20, 'X') + "\r\n03: DREI\r\n");
    EXPECT_EQ(UploadLanguageFile(fx.ctx.uploadTarget(), path(name), 0), kOk);
    ASSERT_EQ(fx.ui.boxes.size(), 1u);
    EXPECT_EQ(fx.ui.boxes[0].prompt, path(name) + "\rFalsche Dateiformat!");
    EXPECT_EQ(flash(textRecordAddress(0, 1), 1), ByteVector{4});
    // 0xFF is unwritten flash: no part of the overlong text arrives, though the call returns kOk.
    EXPECT_EQ(flash(textRecordAddress(0, 2), 1), ByteVector{0xFF});
}

} // namespace
} // namespace korvo::test
