/*
 * Writes small language files, uploads them to a simulated handheld and checks the 32-byte text
 * records that end up in flash. The helpers at the top work from both ends: some build file lines
 * from numbers and texts, others build the record bytes expected for them. Sixteen records share a
 * 512-byte page, so besides the contents the tests check how often each page is copied and
 * programmed, and what remains when a line is malformed or a request gets no answer. Status lines
 * and message boxes are compared as well, since they show how far an upload got.
 */
#include "upload/language_texts.h"

#include "upload/page_group.h"

#include "upload_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace korvo::test {
namespace {

using sim::RequestKind;

struct LineCase {
    int language;
    std::string line;  // file bytes (Windows-1252)
    int number;
    ByteVector record; // length byte and codes
};

// The length byte counts the characters of the text, so the result is right only with one code per
// character. The text must already be in upper case: the upload converts it, this helper does not.
ByteVector record(const std::string& upperText)
{
    ByteVector bytes{static_cast<std::uint8_t>(upperText.size())};
    const auto codes = displayCodes(upperText);
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

// The whole 32-byte record: the rest after the codes is sent as the erased flash holds it.
ByteVector fullRecord(ByteVector bytes)
{
    // A text has at most 21 characters, so with its length byte at least ten bytes of the record
    // are 0xFF.
    bytes.resize(kTextRecordBytes, 0xFF);
    return bytes;
}

class LanguageTextsTest : public UploadTest {};

// Gives a line as it stands in a file: textLine(26, "Stop") is "1A: Stop" with CR LF. The buffer
// holds two digits and the terminator, so number must lie in 0..255.
std::string textLine(int number, const std::string& text)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", number);
    return std::string(digits) + ": " + text + "\r\n";
}

std::string textOf(int number)
{
    return "TEXT " + std::to_string(number);
}

// One line per number, in the given order.
std::vector<std::string> linesFor(const std::vector<int>& numbers)
{
    std::vector<std::string> lines;
    for (const int number : numbers)
        lines.push_back(textLine(number, textOf(number)));
    return lines;
}

// Both ends are included and the sign of step gives the direction: numbersFrom(255, 0, -1) runs
// from 255 down to 0. A step of 0 must not be passed, as n would never move on.
std::vector<int> numbersFrom(int first, int last, int step = 1)
{
    std::vector<int> numbers;
    for (int n = first; step > 0 ? n <= last : n >= last; n += step)
        numbers.push_back(n);
    return numbers;
}

struct PageCase {
    const char* what;
    std::vector<std::string> lines;
    int landingLines;             // leading lines whose texts are in the flash afterwards
    std::map<int, int> programs;  // page of the language area -> programs
    Result result = kOk;
    RequestKind failing = RequestKind::Unknown;
    int failingNth = 0;
    int shownTexts = -1;          // statuses shown; -1 = one for every well-formed line
    bool pagesFilled = false;     // every page visit writes all 16 records: no page is copied first
};

std::vector<PageCase> pageCases()
{
    auto repeated = linesFor({1, 2, 3});
    repeated.push_back(textLine(2, "NEU"));  // the later line wins, the page is still built once
    // Numbers 1, 0x11, 2, 1 visit pages 0, 1, 0. Page 0 is therefore programmed twice, and its
    // second visit must keep what the first one wrote.
    auto returning = linesFor({1, 0x11, 2});
    returning.push_back(textLine(1, "WIEDER"));
    // The upload stops at the bad line, so 0x22 and 0x40 are neither shown nor written, while 0x20
    // and 0x21 before it still reach the flash.
    auto malformed = linesFor({0x20, 0x21});
    malformed.push_back("kaputt\r\n");
    const auto afterMalformed = linesFor({0x22, 0x40});
    malformed.insert(malformed.end(), afterMalformed.begin(), afterMalformed.end());

    std::map<int, int> everyPageOnce;
    for (int page = 0; page < 16; ++page)
        everyPageOnce[page] = 1;

    // With 16 records to a page, the first hex digit of a number is its page: 0x33, 0x35 and 0x3F
    // all belong to page 3 and cost one program.
    return {
        {"all 256 texts in order", linesFor(numbersFrom(0, 255)), 256, everyPageOnce, kOk, RequestKind::Unknown, 0, -1,
         true},
        {"all 256 texts in reverse order", linesFor(numbersFrom(255, 0, -1)), 256, everyPageOnce, kOk,
         RequestKind::Unknown, 0, -1, true},
        {"a repeated number", repeated, 4, {{0, 1}}},
        {"a return to an earlier page", returning, 4, {{0, 2}, {1, 1}}},
        {"only some texts of a page", linesFor({0x33, 0x35, 0x3F}), 3, {{3, 1}}},
        {"a malformed line in the middle of a page", malformed, 2, {{2, 1}}, kOk, RequestKind::Unknown, 0, 2},
        // Consecutive texts of a page go in one transfer: page 5's three texts
        // are the second, written when the text of page 6 comes, and it fails.
        {"a request failing in the middle of a page", linesFor({0x41, 0x42, 0x51, 0x52, 0x53, 0x61}), 2, {{4, 1}}, kFailed,
         RequestKind::WriteSpiTransfer, 2, 6},
    };
}

// The language area starts out full of patterns, so a record that was not meant to change can be
// recognised. Each case then checks all 256 records, the programs of every page, and the statuses
// in their order.
TEST_F(LanguageTextsTest, TextsOfAPageAreProgrammedOnceWithThePageCopiedFirstUnlessTheyFillIt)
{
    constexpr int kLanguage = 3;
    const int area = kTextAreaStart + kLanguage * kLanguageAreaBytes;
    ByteVector former;
    for (int page = 0; page < 16; ++page) {
        const auto pattern = pagePattern(page);
        former.insert(former.end(), pattern.begin(), pattern.end());
    }
    for (const auto& c : pageCases()) {
        SCOPED_TRACE(c.what);
        SimFixture local;
        local.openPort();
        local.ctx.device.RequestRetries = 0; // a request fails at its first time-out
        local.handheld().writeFlash(area, former);
        local.sim.faults().ignoreRequestKind = static_cast<int>(c.failing);
        local.sim.faults().ignoreNth = c.failingNth;
        std::string file;
        for (const auto& line : c.lines)
            file += line;
        const auto name = addTextFile("texte.txt", file);

        EXPECT_EQ(UploadLanguageFile(local.ctx.uploadTarget(), path(name), kLanguage), c.result);

        // Every text the landing lines name holds its last line's text; every other record its former bytes.
        std::map<int, std::string> landed;
        // Going through the lines in order lets a later one replace an earlier one with the same
        // number. The text starts after the four characters of "02: " and ends before CR LF: "02:
        // NEU" with its line end has 9 characters, and 9 - 6 leaves the 3 of "NEU".
        for (int i = 0; i < c.landingLines; ++i) {
            const auto& line = c.lines[static_cast<std::size_t>(i)];
            landed[std::stoi(line.substr(0, 2), nullptr, 16)] = line.substr(4, line.size() - 6);
        }
        const auto after = local.handheld().readFlash(area, kLanguageAreaBytes);
        for (int number = 0; number < 256; ++number) {
            const auto at = after.begin() + number * kTextRecordBytes;
            const auto was = former.begin() + number * kTextRecordBytes;
            if (const auto text = landed.find(number); text != landed.end()) {
                const auto expected = fullRecord(record(text->second));
                ASSERT_EQ(ByteVector(at, at + kTextRecordBytes), expected) << "text " << number;
            } else {
                ASSERT_EQ(ByteVector(at, at + kTextRecordBytes), ByteVector(was, was + kTextRecordBytes))
                    << "text " << number;
            }
        }

        int programs = 0;
        for (int page = 0; page < 16; ++page) {
            const auto expected = c.programs.find(page);
            EXPECT_EQ(local.handheld().pageProgramCount(area + page * 512),
                      expected == c.programs.end() ? 0 : expected->second)
                << "page " << page;
            programs += expected == c.programs.end() ? 0 : expected->second;
        }
        EXPECT_EQ(local.handheld().totalPagePrograms(), programs);
        // Copies and programs match only in runs without a fault; a failing run can copy a page
        // that is never programmed. A page whose 16 records are all new needs no copy, since
        // nothing of its former contents is kept.
        if (c.failing == RequestKind::Unknown) {
            EXPECT_EQ(local.sim.requestCount(RequestKind::PageToBuffer1), c.pagesFilled ? 0 : programs);
        }

        std::vector<std::string> statuses;
        for (const auto& line : c.lines) {
            // This has to come before the number is parsed: in the malformed case the next line is
            // "kaputt", and std::stoi throws when it finds no hex digit at the start.
            if (c.shownTexts >= 0 && static_cast<int>(statuses.size()) == c.shownTexts)
                break;
            statuses.push_back("Sprache:3 Txt:" + std::to_string(std::stoi(line.substr(0, 2), nullptr, 16)));
        }
        EXPECT_EQ(local.ui.statuses, statuses);
        EXPECT_TRUE(local.sim.violations().empty());
    }
}

// Five lines cost five programs here, although they touch two pages: 0x10, 0x11, 0x12 and the
// second 0x11 belong to page 1, and 0x30 to page 3. Grouped, page 1 would be programmed only
// twice, before and after the visit to page 3.
TEST_F(LanguageTextsTest, ProgramEachRecordSettingWritesEveryTextOnItsOwn)
{
    fx.ctx.device.ProgramEachRecord = true;
    auto lines = linesFor({0x10, 0x11, 0x12, 0x30});
    lines.push_back(textLine(0x11, "NEU"));
    std::string file;
    for (const auto& line : lines)
        file += line;
    const auto name = addTextFile("texte.txt", file);

    EXPECT_EQ(UploadLanguageFile(fx.ctx.uploadTarget(), path(name), 0), kOk);

    EXPECT_EQ(flash(textRecordAddress(0, 0x10), 8), record("TEXT 16"));
    EXPECT_EQ(flash(textRecordAddress(0, 0x11), 4), record("NEU"));
    EXPECT_EQ(flash(textRecordAddress(0, 0x30), 8), record("TEXT 48"));
    // Per text: its page copied, two buffer writes, its page programmed.
    EXPECT_EQ(requests(RequestKind::PageToBuffer1), 5);
    EXPECT_EQ(requests(RequestKind::WriteSpi), 5);
    EXPECT_EQ(requests(RequestKind::WriteSpiTransfer), 5);
    EXPECT_EQ(fx.handheld().pageProgramCount(textRecordAddress(0, 0x10)), 4);
    EXPECT_EQ(fx.handheld().pageProgramCount(textRecordAddress(0, 0x30)), 1);
}

// Checks how a line is turned into number, length and codes, and that the other 15 records of its
// page keep their bytes.
TEST_F(LanguageTextsTest, EachLineBecomesItsRecordAndTheRestOfThePageStays)
{
    // The colon must be the third character and the text begins at the fifth. Text is put in upper
    // case and cut after 21 characters, so the alphabet ends at U; an empty text becomes 21
    // spaces. Characters without a code of their own, such as the tab or the exclamation mark, get
    // 39, the same as a space.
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

        EXPECT_EQ(UploadLanguageFile(fx.ctx.uploadTarget(), path(name), c.language), kOk);

        const auto after = flash(page, 512);
        const auto position = static_cast<std::size_t>(recordAddress - page);
        EXPECT_EQ(ByteVector(after.begin() + static_cast<long>(position),
                             after.begin() + static_cast<long>(position + kTextRecordBytes)),
                  fullRecord(c.record));
        for (std::size_t i = 0; i < 512; ++i) {
            if (i < position || i >= position + 32) {
                ASSERT_EQ(after[i], before[i]) << "page byte " << i;
            }
        }
        EXPECT_EQ(fx.ui.status(), "Sprache:" + std::to_string(c.language) + " Txt:" + std::to_string(c.number));
    }
    EXPECT_TRUE(fx.ui.boxes.empty());
}

// A record lies at number * 32 within its language's 0x2000 bytes. Text 26 gives 832 = 512 + 320,
// page 1; text 255 gives 8160 = 15 * 512 + 480, the last record of the last page.
TEST_F(LanguageTextsTest, TextNumberAndLanguageSelectPageAndPosition)
{
    EXPECT_EQ(textRecordAddress(0, 26), 0x120000 + 512 + 320);
    EXPECT_EQ(textRecordAddress(10, 255), 0x120000 + 10 * 0x2000 + 15 * 512 + 480);
}

// CR LF, a bare LF and a missing end at the last line are all accepted. The four lines share page
// 0 and cost one program, but every line gets its status, including the one that is replaced
// later. Record 0, which no line names, must keep its bytes.
TEST_F(LanguageTextsTest, LinesAreWrittenInFileOrderWhateverTheirLineEnds)
{
    const auto before = pagePattern(1);
    preload(kTextAreaStart, before);
    const auto name = addTextFile("de.txt", "01: EINS\r\n02: ZWEI\n01: NEU\r\n03: DREI");

    EXPECT_EQ(UploadLanguageFile(fx.ctx.uploadTarget(), path(name), 0), kOk);

    EXPECT_EQ(flash(textRecordAddress(0, 1), 4), record("NEU"));  // the later line wins
    EXPECT_EQ(flash(textRecordAddress(0, 2), 5), record("ZWEI"));
    EXPECT_EQ(flash(textRecordAddress(0, 3), 5), record("DREI")); // last line without line end
    EXPECT_EQ(flash(kTextAreaStart, 32), ByteVector(before.begin(), before.begin() + 32));
    EXPECT_EQ(fx.ui.statuses,
              (std::vector<std::string>{"Sprache:0 Txt:1", "Sprache:0 Txt:2", "Sprache:0 Txt:1", "Sprache:0 Txt:3"}));
    EXPECT_EQ(fx.handheld().pageProgramCount(kTextAreaStart), 1);
}

// No line at all is a valid file and gives no box, unlike an empty line between others, which
// counts as malformed.
TEST_F(LanguageTextsTest, EmptyFileWritesNothing)
{
    const auto name = addTextFile("leer.txt", "");
    EXPECT_EQ(UploadLanguageFile(fx.ctx.uploadTarget(), path(name), 0), kOk);
    EXPECT_EQ(bufferWrites(), 0);
    EXPECT_TRUE(fx.ui.boxes.empty());
}

// A line is refused when its third character is not a colon: too short, a semicolon, or a number
// of one digit. Lines before it are still programmed and lines after it are skipped, yet the
// result is kOk so that the upload can go on.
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
        // Each file goes to a language of its own, so the EINS of an earlier pass cannot hide a
        // missing write in this one.
        const int language = static_cast<int>(i);

        EXPECT_EQ(UploadLanguageFile(fx.ctx.uploadTarget(), path(name), language), kOk);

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
    EXPECT_EQ(UploadLanguageFile(fx.ctx.uploadTarget(), path("fehlt.txt"), 0), kBadDataFile);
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
    bool lastTextShown;   // its page was still being built when the request failed
    std::string failure;  // as the run reports it
};

// Texts 1, 0x21 and 0x22 belong to pages 0, 2 and 2. A fault in the page 2 transfer comes after
// both of its texts were shown and page 0 was programmed. If the first program fails, that happens
// while moving on from page 0, so text 0x22 is never reached.
TEST_F(LanguageTextsTest, FailingRequestLeavesItsPageUnprogrammedAndSkipsTheRest)
{
    // Texts in two pages; the requests of the second page are the ones that fail.
    const std::string firstPage = flashAddressText(kTextAreaStart);
    const std::string secondPage = flashAddressText(kTextAreaStart + 2 * kFlashPageSize);
    const std::vector<FailureCase> cases{
        {RequestKind::PageToBuffer1, 1, false, false, "Sprache Deutsch, Text 1, Seite " + firstPage + ": move_spibuf_to_buf1: keine Antwort"},
        // The second page's two texts go in one transfer when the page is
        // finished: the failure names the page.
        {RequestKind::WriteSpi, 2, true, true, "Sprache Deutsch, Seite " + secondPage + ": write_to_spibuf: keine Antwort"},
        {RequestKind::WriteSpiTransfer, 2, true, true, "Sprache Deutsch, Seite " + secondPage + ": write_to_spibuf: keine Antwort"},
        // The first page is programmed when a text of the next one comes: the failure names the first.
        {RequestKind::ProgramBuffer1, 1, false, false, "Sprache Deutsch, Seite " + firstPage + ": write_buf1_to_flash: keine Antwort"},
        {RequestKind::ProgramBuffer1, 2, true, true, "Sprache Deutsch, Seite " + secondPage + ": write_buf1_to_flash: keine Antwort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SimFixture local;
        local.openPort();
        local.ctx.device.RequestRetries = 0; // a request fails at its first time-out
        local.sim.faults().ignoreRequestKind = static_cast<int>(c.kind);
        local.sim.faults().ignoreNth = c.nth;
        const auto name = addTextFile("de.txt", "01: EINS\r\n21: ZWEI\r\n22: DREI\r\n");
        const auto failures = local.ctx.bootLoader.failures().watch();

        EXPECT_EQ(UploadLanguageFile(local.ctx.uploadTarget(), path(name), 0), kFailed);
        ASSERT_TRUE(failures.last().has_value());
        EXPECT_EQ(failures.last()->text(), c.failure);

        ASSERT_EQ(local.ui.boxes.size(), 1u);
        EXPECT_EQ(local.ui.boxes[0].title, "Timeout");
        // 4 is the length byte of EINS, and 0xFF is what the erased flash holds.
        EXPECT_EQ(local.handheld().readFlash(textRecordAddress(0, 1), 1)[0], c.firstTextWritten ? 4 : 0xFF);
        EXPECT_EQ(local.handheld().pageProgramCount(kTextAreaStart + 2 * kFlashPageSize), 0);
        EXPECT_EQ(local.ui.sawStatus("Sprache:0 Txt:34"), c.lastTextShown);
    }
}

// Two characters with a length of 3 give the codes 10 and 11 and a 39 for the missing third, with
// 3 as the length byte. WriteLanguageText only adds the text to the page group; finish must follow
// before the flash is checked, because the last page has no successor that would cause its
// program.
TEST_F(LanguageTextsTest, WriteLanguageTextSendsTheGivenLength)
{
    // The length byte comes from the caller; codes are written for exactly that many characters.
    PageGroup page(fx.ctx.uploadTarget(), "Sprache 7", "language 7");
    EXPECT_EQ(WriteLanguageText(fx.ctx.uploadTarget(), page, 7, 0x20, "Ab", 3), kOk);
    EXPECT_EQ(page.finish(), kOk);
    EXPECT_EQ(flash(textRecordAddress(7, 0x20), 4), (ByteVector{3, 10, 11, 39}));
    EXPECT_EQ(fx.ui.status(), "Sprache:7 Txt:32");
}

} // namespace
} // namespace korvo::test
