/*
 * Uploads character files and a new configuration to a simulated handheld and compares flash
 * contents, request counts and message boxes with what each case expects. The tests put known
 * bytes into whole flash pages, set a fault or a device setting, run UploadCharacters or
 * WriteNewConfiguration, and read the flash directly from the simulator. Comparing full 512-byte
 * pages shows both that the new bytes arrived and that their neighbours survived. Where faults or
 * counters differ from case to case, each pass builds its own SimFixture, so nothing carries over
 * from the one before.
 */
#include "upload/characters_configuration.h"

#include "upload_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvo::test {
namespace {

using sim::RequestKind;

class CharactersConfigurationTest : public UploadTest {};

// A file holds page, slot and eight bitmap bytes, and the target is page * 512 + slot * 8 within
// the character area. Page 3, slot 63 gives 1536 + 504, the last eight bytes of that page. A write
// that is shifted or too long shows up in the page comparison.
TEST_F(CharactersConfigurationTest, CharacterReplacesItsEightBytesOnly)
{
    struct Case {
        int page;
        int slot;
        int address;
    };
    const std::vector<Case> cases{
        {1, 2, 0xFC000 + 512 + 16},
        {0, 32, 0xFC000 + 256},  // byte position 256: bit 8 of the position is used
        {0, 0, 0xFC000},
        {3, 63, 0xFC000 + 3 * 512 + 504},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const int page = c.address / 512 * 512;
        const auto before = pagePattern(n);
        preload(page, before);
        const ByteVector bitmap{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, static_cast<std::uint8_t>(n)};
        // Page, slot, the bitmap and a byte after the tenth that is not used.
        // Filled in place: GCC 12 takes an insert into the two-byte vector
        // for a write out of bounds (-Warray-bounds).
        ByteVector file(2 + bitmap.size() + 1, 0xEE);
        file[0] = static_cast<std::uint8_t>(c.page);
        file[1] = static_cast<std::uint8_t>(c.slot);
        std::copy(bitmap.begin(), bitmap.end(), file.begin() + 2);
        const auto name = addFile("zeichen" + std::to_string(n++) + ".bin", file);

        EXPECT_EQ(UploadCharacters(fx.ctx.uploadTarget(), {path(name)}), kOk);

        auto expected = before;
        std::copy(bitmap.begin(), bitmap.end(), expected.begin() + (c.address - page));
        EXPECT_EQ(flash(page, 512), expected);
    }
    EXPECT_TRUE(fx.ui.statuses.empty());
    EXPECT_TRUE(fx.ui.boxes.empty());
}

TEST_F(CharactersConfigurationTest, CharacterFileMissingOrShortGives99AndABox)
{
    // Nine bytes are one short of a complete file: two for page and slot, eight for the bitmap.
    addFile("kurz.bin", ByteVector{1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (const std::string name : {"kurz.bin", "fehlt.bin"}) {
        SCOPED_TRACE(name);
        // Both passes use the same fixture; without this the second would also count the first
        // one's box.
        fx.ui.boxes.clear();
        EXPECT_EQ(UploadCharacters(fx.ctx.uploadTarget(), {path(name)}), kBadDataFile);
        ASSERT_EQ(fx.ui.boxes.size(), 1u);
        EXPECT_EQ(fx.ui.boxes[0].prompt, path(name) + "\rDatei fehlt oder ist unvollständig!");
        EXPECT_EQ(fx.ui.boxes[0].title, "Fehler!");
        EXPECT_EQ(fx.ui.boxes[0].icon, Icon::Critical);
    }
    EXPECT_EQ(requests(RequestKind::PageToBuffer1) + bufferWrites(), 0);
}

TEST_F(CharactersConfigurationTest, FailingCharacterRequestEndsWithItsResult)
{
    // Each pass loses one step of writing a character: copying its page to the buffer, sending the
    // new bytes, or programming the buffer. Whichever is lost, no page program may be counted, not
    // even for the ignored program request.
    for (const auto kind : {RequestKind::PageToBuffer1, RequestKind::WriteSpiTransfer, RequestKind::ProgramBuffer1}) {
        SCOPED_TRACE(static_cast<int>(kind));
        SimFixture local;
        local.openPort();
        local.ctx.device.RequestRetries = 0; // a request fails at its first time-out
        local.sim.faults().ignoreRequestKind = static_cast<int>(kind);
        local.sim.faults().ignoreNth = 1;
        const auto name = addFile("zeichen.bin", ByteVector{0, 1, 1, 2, 3, 4, 5, 6, 7, 8});

        EXPECT_EQ(UploadCharacters(local.ctx.uploadTarget(), {path(name)}), kFailed);
        EXPECT_EQ(local.handheld().totalPagePrograms(), 0);
    }
}

// Builds a complete ten-byte file whose bitmap counts up from seed. Seeds 0x10 apart give bitmaps
// without a common byte, 0x10..0x17 and 0x20..0x27, so a test can tell whose bytes ended up in a
// slot.
ByteVector characterFile(int page, int slot, std::uint8_t seed)
{
    ByteVector file{static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(slot)};
    for (std::uint8_t k = 0; k < 8; ++k)
        file.push_back(static_cast<std::uint8_t>(seed + k));
    return file;
}

// The same five files are uploaded grouped and with ProgramEachRecord. Grouped, they make three
// page visits, hence two programs for page 0 and one for page 1; per record each file costs a
// program, four and one. The final flash must be the same both ways.
TEST_F(CharactersConfigurationTest, CharactersOfAPageThatFollowEachOtherShareOneProgram)
{
    struct Case {
        bool programEachRecord;
        int page0Programs;
        int page1Programs;
    };
    // Pages 0, 0, 1, 0, 0: page 0 is built twice, because the page 1 character comes between.
    const std::vector<std::pair<int, int>> characters{{0, 1}, {0, 40}, {1, 5}, {0, 3}, {0, 1}};
    for (const auto& c : {Case{false, 2, 1}, Case{true, 4, 1}}) {
        SCOPED_TRACE(c.programEachRecord);
        SimFixture local;
        local.openPort();
        local.ctx.device.ProgramEachRecord = c.programEachRecord;
        const auto page0 = pagePattern(20);
        const auto page1 = pagePattern(21);
        local.handheld().writeFlash(kCharacterAreaStart, page0);
        local.handheld().writeFlash(kCharacterAreaStart + 512, page1);
        std::vector<std::string> paths;
        auto expected0 = page0;
        auto expected1 = page1;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const auto [page, slot] = characters[i];
            const auto file = characterFile(page, slot, static_cast<std::uint8_t>(0x10 * (i + 1)));
            paths.push_back(path(addFile("z" + std::to_string(i) + ".bin", file)));
            // The later file for the same slot wins.
            std::copy(file.begin() + 2, file.end(), (page == 0 ? expected0 : expected1).begin() + slot * 8);
        }

        EXPECT_EQ(UploadCharacters(local.ctx.uploadTarget(), paths), kOk);

        EXPECT_EQ(local.handheld().readFlash(kCharacterAreaStart, 512), expected0);
        EXPECT_EQ(local.handheld().readFlash(kCharacterAreaStart + 512, 512), expected1);
        EXPECT_EQ(local.handheld().pageProgramCount(kCharacterAreaStart), c.page0Programs);
        EXPECT_EQ(local.handheld().pageProgramCount(kCharacterAreaStart + 512), c.page1Programs);
        // Each program needs one copy of its page first, 3 or 5 in all. The second visit to page 0
        // has to start from what the first one programmed, or slot 40 would be lost.
        EXPECT_EQ(local.sim.requestCount(RequestKind::PageToBuffer1), c.page0Programs + c.page1Programs);
    }
}

TEST_F(CharactersConfigurationTest, FailingRequestInTheMiddleOfACharacterPageLeavesThatPageUnprogrammed)
{
    SimFixture local;
    local.openPort();
    local.ctx.device.RequestRetries = 0; // a request fails at its first time-out
    const auto page0 = pagePattern(22);
    local.handheld().writeFlash(kCharacterAreaStart, page0);
    // The second character's buffer write fails; the first page was programmed before it.
    local.sim.faults().ignoreRequestKind = static_cast<int>(RequestKind::WriteSpiTransfer);
    // The first transfer belongs to a.bin, the second to b.bin and the third to c.bin, so the
    // fault strikes while b.bin's bytes for page 0 are only in the buffer.
    local.sim.faults().ignoreNth = 3;
    const std::vector<std::string> paths{path(addFile("a.bin", characterFile(1, 0, 0x10))),
                                         path(addFile("b.bin", characterFile(0, 1, 0x20))),
                                         path(addFile("c.bin", characterFile(0, 2, 0x30))),
                                         path(addFile("d.bin", characterFile(2, 2, 0x40)))};

    EXPECT_EQ(UploadCharacters(local.ctx.uploadTarget(), paths), kFailed);

    // Page 1 was finished when b.bin asked for another page, so its program stands. Page 0 keeps
    // its former bytes, and page 2 of d.bin is never begun.
    EXPECT_EQ(local.handheld().pageProgramCount(kCharacterAreaStart + 512), 1);
    EXPECT_EQ(local.handheld().readFlash(kCharacterAreaStart, 512), page0);
    EXPECT_EQ(local.handheld().totalPagePrograms(), 1);
    EXPECT_EQ(local.sim.requestCount(RequestKind::PageToBuffer1), 2);
}

TEST_F(CharactersConfigurationTest, NewConfigurationSetsThreeBytesAndKeepsTheRestOfThePage)
{
    auto before = pagePattern(2);
    before[113] = 3;  // loco address
    before[114] = 0;
    preload(kConfigurationRecord, before);

    EXPECT_EQ(WriteNewConfiguration(fx.ctx.uploadTarget()), kOk);

    auto expected = before;
    expected[8] = 0;
    expected[9] = 1;
    expected[10] = 0;
    EXPECT_EQ(flash(kConfigurationRecord, 512), expected);
    EXPECT_EQ(fx.ui.statuses, std::vector<std::string>{"neue Konfiguration"});
    EXPECT_EQ(fx.handheld().pageProgramCount(kConfigurationRecord), 1);
}

// The record already holds 0, 1, 0, so the flash looks the same whether it is written or not, and
// only the counters tell the two apart. Normally the page is neither copied nor programmed and
// counts as unchanged; with WriteAll it is programmed once and counts as verified.
TEST_F(CharactersConfigurationTest, ConfigurationAlreadySetIsLeftAsItIsUnlessEverythingIsWritten)
{
    for (const bool writeAll : {false, true}) {
        SCOPED_TRACE(writeAll);
        SimFixture local;
        local.openPort();
        local.ctx.device.WriteAll = writeAll;
        auto before = pagePattern(6);
        before[8] = 0;
        before[9] = 1;
        before[10] = 0;
        local.handheld().writeFlash(kConfigurationRecord, before);

        EXPECT_EQ(WriteNewConfiguration(local.ctx.uploadTarget()), kOk);

        EXPECT_EQ(local.handheld().readFlash(kConfigurationRecord, 512), before);
        EXPECT_EQ(local.handheld().pageProgramCount(kConfigurationRecord), writeAll ? 1 : 0);
        EXPECT_EQ(local.sim.requestCount(RequestKind::PageToBuffer1), writeAll ? 1 : 0);
        EXPECT_EQ(local.ctx.bootLoader.pageCounts().unchanged, writeAll ? 0 : 1);
        EXPECT_EQ(local.ctx.bootLoader.pageCounts().verified, writeAll ? 1 : 0);
    }
}

// Each pass loses one request at a different step, from the first read to the program itself. All
// of them come before the flash changes, so the old record must survive whole and exactly one
// timeout box appears.
TEST_F(CharactersConfigurationTest, FailingConfigurationRequestLeavesTheRecordUnwritten)
{
    struct Case {
        RequestKind kind;
        int nth;
    };
    for (const auto& c : {Case{RequestKind::ReadFlashToSpi, 1}, Case{RequestKind::ReadSpi, 7},
                          Case{RequestKind::PageToBuffer1, 1}, Case{RequestKind::WriteSpi, 3},
                          Case{RequestKind::WriteSpiTransfer, 1}, Case{RequestKind::ProgramBuffer1, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SimFixture local;
        local.openPort();
        local.ctx.device.RequestRetries = 0; // a request fails at its first time-out
        const auto before = pagePattern(8);
        local.handheld().writeFlash(kConfigurationRecord, before);
        local.sim.faults().ignoreRequestKind = static_cast<int>(c.kind);
        local.sim.faults().ignoreNth = c.nth;

        EXPECT_EQ(WriteNewConfiguration(local.ctx.uploadTarget()), kFailed);

        EXPECT_EQ(local.handheld().readFlash(kConfigurationRecord, 512), before);
        EXPECT_EQ(local.handheld().totalPagePrograms(), 0);
        ASSERT_EQ(local.ui.boxes.size(), 1u);
        EXPECT_EQ(local.ui.boxes[0].title, "Timeout");
    }
}

// Before writing, the record is read until two reads match, at most three times; they need not be
// adjacent, since good, wrong, good is enough. After a program it is read back up to three times,
// and at most five programs are tried.
TEST_F(CharactersConfigurationTest, ConfigurationIsReadUntilTwoReadsAgreeAndReadBackAfterwards)
{
    struct Case {
        const char* what;
        int unharmedReads;    // reads of the record before the faulty ones
        int faultyReads;      // each with another wrong byte
        Result result;
        const char* box;      // empty: none
        int reads;
        int programs;
    };
    // Without a fault there are two matching reads and one read-back, 3 in all. With three wrong
    // read-backs there are 2 + 3, then a second program and one good read-back: 6 reads, 2
    // programs.
    const std::vector<Case> cases{
        {"no fault", 0, 0, kOk, "", 3, 1},
        {"first read wrong", 0, 1, kOk, "", 4, 1},
        {"second read wrong", 1, 1, kOk, "", 4, 1},
        {"no two reads agree", 0, 3, kConfigurationNotVerified, "Konfiguration konnte nicht gelesen werden!", 3, 0},
        {"first read-back wrong", 2, 1, kOk, "", 4, 1},
        {"three read-backs wrong: programmed again", 2, 3, kOk, "", 6, 2},
        {"every read-back of five programs wrong", 2, 3 * 5, kConfigurationNotVerified,
         "Konfiguration konnte nicht geschrieben werden!", 2 + 3 * 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimFixture local;
        local.openPort();
        auto before = pagePattern(9);
        // A 7 where the finished record has 0 keeps it from counting as already set, so a write is
        // due.
        before[8] = 7;
        local.handheld().writeFlash(kConfigurationRecord, before);
        auto& faults = local.sim.faults();
        faults.corruptReadBackPage = kConfigurationRecord;
        faults.corruptReadBackSkip = c.unharmedReads;
        faults.corruptReadBacks = c.faultyReads;

        EXPECT_EQ(WriteNewConfiguration(local.ctx.uploadTarget()), c.result);

        auto expected = before;
        // Once programmed, the three bytes are in the flash even where the result is
        // kConfigurationNotVerified, because the fault falsifies only what is read. With no
        // program the record keeps its 7.
        if (c.programs > 0) {
            expected[8] = 0;
            expected[9] = 1;
            expected[10] = 0;
        }
        // A wrong byte that was read is never written.
        EXPECT_EQ(local.handheld().readFlash(kConfigurationRecord, 512), expected);
        EXPECT_EQ(local.handheld().totalPagePrograms(), c.programs);
        EXPECT_EQ(local.sim.requestCount(RequestKind::ReadFlashToSpi), c.reads);
        if (*c.box) {
            ASSERT_EQ(local.ui.boxes.size(), 1u);
            EXPECT_EQ(local.ui.boxes[0].prompt, c.box);
            EXPECT_EQ(local.ui.boxes[0].title, "Fehler!");
            EXPECT_EQ(local.ui.boxes[0].icon, Icon::Critical);
            EXPECT_EQ(local.ui.boxes[0].buttons, Buttons::Ok);
        } else {
            EXPECT_TRUE(local.ui.boxes.empty());
        }
    }
}
// Two reads agree, the record is programmed, and then the read-back is lost. The program did take
// place, yet without an answer to the check the result must be kFailed and not kOk.
TEST_F(CharactersConfigurationTest, ConfigurationReadBackThatGetsNoAnswerIsNoSuccess)
{
    fx.sim.faults().ignoreRequestKind = static_cast<int>(RequestKind::ReadFlashToSpi);
    fx.sim.faults().ignoreNth = 3;  // the read-back
    fx.ctx.device.RequestRetries = 0; // a request fails at its first time-out

    EXPECT_EQ(WriteNewConfiguration(fx.ctx.uploadTarget()), kFailed);

    EXPECT_EQ(fx.handheld().pageProgramCount(kConfigurationRecord), 1);
    ASSERT_EQ(fx.ui.boxes.size(), 1u);
    EXPECT_EQ(fx.ui.boxes[0].title, "Timeout");
}

} // namespace
} // namespace korvo::test
