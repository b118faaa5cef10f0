#include "upload/language_texts.h"

#include "upload_fixture.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

using sim::RequestKind;

struct LineCase {
    int language;
    std::string line;  // file bytes (Windows-1252)
    int number;
    ByteVector record; // length byte and codes
};

ByteVector record(const std::string& upperText)
{
    ByteVector bytes{static_cast<std::uint8_t>(upperText.size())};
    const auto codes = displayCodes(upperText);
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

class LanguageTextsTest : public UploadTest {};

TEST_F(LanguageTextsTest, EachLineBecomesItsRecordAndTheRestOfThePageStays)
{
    const std::vector<LineCase> cases{
        {0, "1A: Stop", 26, record("STOP")},
        {3, "05:", 5, record(std::string(21, ' '))},
        {3, "06: ", 6, record(std::string(21, ' '))},
        {1, "10: ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 16, record("ABCDEFGHIJKLMNOPQRSTU")},
        {1, "11: ABCDEFGHIJKLMNOPQRSTU", 17, record("ABCDEFGHIJKLMNOPQRSTU")},
        {10, "ff: \xE4\xF6\xFC \xDF!", 255, {6, 36, 37, 38, 39, 39, 39}},
        {2, "0a: weiche 1", 10, {8, 32, 14, 18, 12, 17, 14, 39, 1}},
        {2, "0B: +-.:/=_?<>^|]&", 11, {14, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 39}},
        {4, "1G: AB", 1, record("AB")},   // the number ends at the first non-hex character
        {4, "ZZ: AB", 0, record("AB")},   // no hex digit at all: number 0
        {5, "7F:xTEXT", 127, record("TEXT")}, // the fourth character is not part of the text
        {6, "42: A\t B", 0x42, {4, 10, 39, 39, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const int recordAddress = textRecordAddress(c.language, c.number);
        const int page = recordAddress / 512 * 512;
        const auto before = pagePattern(c.number);
        preload(page, before);
        const auto name = addTextFile("lang.txt", c.line + "\r\n");

        EXPECT_EQ(UploadLanguageFile(fx.ctx.bootLoader, fx.ctx.ui, path(name), c.language), 0);

        const auto after = flash(page, 512);
        const auto position = static_cast<std::size_t>(recordAddress - page);
        EXPECT_EQ(ByteVector(after.begin() + static_cast<long>(position),
                             after.begin() + static_cast<long>(position + c.record.size())),
                  c.record);
        for (std::size_t i = 0; i < 512; ++i) {
            if (i < position || i >= position + 32) {
                ASSERT_EQ(after[i], before[i]) << "page byte " << i;
            }
        }
        EXPECT_EQ(fx.ui.status(), "Sprache:" + std::to_string(c.language) + " Txt:" + std::to_string(c.number));
    }
    EXPECT_TRUE(fx.ui.boxes.empty());
}

TEST_F(LanguageTextsTest, TextNumberAndLanguageSelectPageAndPosition)
{
    EXPECT_EQ(textRecordAddress(0, 26), 0x120000 + 512 + 320);
    EXPECT_EQ(textRecordAddress(10, 255), 0x120000 + 10 * 0x2000 + 15 * 512 + 480);
}

TEST_F(LanguageTextsTest, LinesAreWrittenInFileOrderWhateverTheirLineEnds)
{
    const auto before = pagePattern(1);
    preload(0x120000, before);
    const auto name = addTextFile("de.txt", "01: EINS\r\n02: ZWEI\n01: NEU\r\n03: DREI");

    EXPECT_EQ(UploadLanguageFile(fx.ctx.bootLoader, fx.ctx.ui, path(name), 0), 0);

    EXPECT_EQ(flash(textRecordAddress(0, 1), 4), record("NEU"));  // the later line wins
    EXPECT_EQ(flash(textRecordAddress(0, 2), 5), record("ZWEI"));
    EXPECT_EQ(flash(textRecordAddress(0, 3), 5), record("DREI")); // last line without line end
    EXPECT_EQ(flash(0x120000, 32), ByteVector(before.begin(), before.begin() + 32));
    EXPECT_EQ(fx.ui.statuses,
              (std::vector<std::string>{"Sprache:0 Txt:1", "Sprache:0 Txt:2", "Sprache:0 Txt:1", "Sprache:0 Txt:3"}));
    EXPECT_EQ(fx.handheld().pageProgramCount(0x120000), 4);
}

TEST_F(LanguageTextsTest, EmptyFileWritesNothing)
{
    const auto name = addTextFile("leer.txt", "");
    EXPECT_EQ(UploadLanguageFile(fx.ctx.bootLoader, fx.ctx.ui, path(name), 0), 0);
    EXPECT_EQ(bufferWrites(), 0);
    EXPECT_TRUE(fx.ui.boxes.empty());
}

TEST_F(LanguageTextsTest, MalformedLineStopsTheFileWithABoxButNotTheUpload)
{
    const std::vector<std::string> files{
        "01: EINS\r\n\r\n03: DREI\r\n",  // empty line
        "01: EINS\r\nX1; ZWEI\r\n03: DREI\r\n",
        "01: EINS\n1: ZWEI\n03: DREI\n",
        "01: EINS\n02\n03: DREI\n",
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        fx.ui.boxes.clear();
        const auto name = addTextFile("fehler" + std::to_string(i) + ".txt", files[i]);
        const int language = static_cast<int>(i);

        EXPECT_EQ(UploadLanguageFile(fx.ctx.bootLoader, fx.ctx.ui, path(name), language), 0);

        ASSERT_EQ(fx.ui.boxes.size(), 1u);
        EXPECT_EQ(fx.ui.boxes[0].prompt, path(name) + "\rFalsche Dateiformat!");
        EXPECT_EQ(fx.ui.boxes[0].title, "Fehler!");
        EXPECT_EQ(fx.ui.boxes[0].icon, Icon::Critical);
        EXPECT_EQ(fx.ui.boxes[0].buttons, Buttons::Ok);
        EXPECT_EQ(flash(textRecordAddress(language, 1), 5), record("EINS"));
        EXPECT_EQ(flash(textRecordAddress(language, 3), 1), ByteVector{0xFF});
    }
}

TEST_F(LanguageTextsTest, MissingFileIsReportedAndStopsTheUpload)
{
    EXPECT_EQ(UploadLanguageFile(fx.ctx.bootLoader, fx.ctx.ui, path("fehlt.txt"), 0), kBadDataFile);
    ASSERT_EQ(fx.ui.boxes.size(), 1u);
    EXPECT_EQ(fx.ui.boxes[0].prompt, path("fehlt.txt") + "\rDatei fehlt oder ist unvollständig!");
    EXPECT_EQ(fx.ui.boxes[0].title, "Fehler!");
    EXPECT_EQ(fx.ui.boxes[0].icon, Icon::Critical);
    EXPECT_EQ(requests(RequestKind::PageToBuffer1), 0);
}

struct FailureCase {
    RequestKind kind;
    int nth;
    bool firstTextWritten;
};

TEST_F(LanguageTextsTest, FailingRequestLeavesItsPageUnprogrammedAndSkipsTheRest)
{
    // Two texts in different pages; the second one's requests are the ones that fail.
    const std::vector<FailureCase> cases{
        {RequestKind::PageToBuffer1, 1, false},
        {RequestKind::WriteSpi, 2, true},
        {RequestKind::WriteSpiTransfer, 2, true},
        {RequestKind::ProgramBuffer1, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SimFixture local;
        local.openPort();
        local.sim.faults().ignoreRequestKind = static_cast<int>(c.kind);
        local.sim.faults().ignoreNth = c.nth;
        const auto name = addTextFile("de.txt", "01: EINS\r\n21: ZWEI\r\n22: DREI\r\n");

        EXPECT_EQ(UploadLanguageFile(local.ctx.bootLoader, local.ctx.ui, path(name), 0), 1);

        ASSERT_EQ(local.ui.boxes.size(), 1u);
        EXPECT_EQ(local.ui.boxes[0].title, "Timeout");
        EXPECT_EQ(local.handheld().readFlash(textRecordAddress(0, 1), 1)[0], c.firstTextWritten ? 4 : 0xFF);
        EXPECT_EQ(local.handheld().pageProgramCount(0x120000 + 2 * 512), 0);
        EXPECT_FALSE(local.ui.sawStatus("Sprache:0 Txt:34"));
    }
}

TEST_F(LanguageTextsTest, WriteLanguageTextSendsTheGivenLength)
{
    // The length byte comes from the caller; codes are written for exactly that many characters.
    EXPECT_EQ(WriteLanguageText(fx.ctx.bootLoader, fx.ctx.ui, 7, 0x20, "Ab", 3), 0);
    EXPECT_EQ(flash(textRecordAddress(7, 0x20), 4), (ByteVector{3, 10, 11, 39}));
    EXPECT_EQ(fx.ui.status(), "Sprache:7 Txt:32");
}

} // namespace
} // namespace korvo::test
