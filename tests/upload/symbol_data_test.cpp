/*
 * Runs the uploads of turnout symbols, symbol assignment and turnout list against a simulated
 * handheld and reads its flash back. A test builds 16-bit values with patternValues, stores them
 * as a file, uploads that file and compares the flash with the low bytes of the same values.
 * Status texts, message boxes and page program counts show how far a run came. Flash, counters and
 * texts add up within one SimFixture, so a loop over cases either opens a new one per round or
 * clears what it compares.
 */
#include "upload/symbol_data.h"

#include "upload_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace korvo::test {
namespace {

using sim::RequestKind;

class SymbolDataTest : public UploadTest {
protected:
    // Keeps order and repeats, so a comparison with numbered() also finds a status that came twice
    // or out of turn.
    std::vector<std::string> statusesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& status : fx.ui.statuses) {
            // With start position 0, rfind can match at the very beginning only; the prefix
            // further inside a text does not count.
            if (status.rfind(prefix, 0) == 0)
                found.push_back(status);
        }
        return found;
    }
    // Counts from 0: numbered("Mag.Sym.:", 256) ends with "Mag.Sym.:255".
    static std::vector<std::string> numbered(const std::string& prefix, int count)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back(prefix + std::to_string(i));
        return texts;
    }
};

// The 16384 values fill 32 pages of 512 bytes. A symbol takes 64 bytes in two halves of 32, so a
// page holds 8 symbols and the 256 symbols give 256 status texts.
TEST_F(SymbolDataTest, TurnoutSymbolsFillAllThirtyTwoBytesOfEveryHalf)
{
    // Old contents everywhere, so that a byte left out would show.
    for (int page = 0; page < 32; ++page)
        preload(kSymbolAreaStart + page * 512, pagePattern(page));
    const auto values = patternValues(16384, 3);
    const auto name = addFile("symbole.bin", valueFile(values));

    EXPECT_EQ(UploadTurnoutSymbols(fx.ctx.uploadTarget(), path(name)), kOk);

    EXPECT_EQ(flash(kSymbolAreaStart, 16384), lowBytes(values, 0, 16384));
    // Symbol 9, half 1: second page, byte position 96.
    EXPECT_EQ(flash(kSymbolAreaStart + 512 + 96, 32), lowBytes(values, 9 * 64 + 32, 32));
    // Sixteen halves go into a page, but it is programmed once, after the last of them.
    for (int page = 0; page < 32; ++page)
        EXPECT_EQ(fx.handheld().pageProgramCount(kSymbolAreaStart + page * 512), 1) << page;
    EXPECT_EQ(statusesStartingWith("Mag.Sym.:"), numbered("Mag.Sym.:", 256));
    EXPECT_TRUE(fx.ui.boxes.empty());
}

// The 2560 values are 40 blocks of 64 bytes, 8 blocks to a page, which makes five programmed
// pages. Surplus values, as in the file of 2600, do not make the file unusable.
TEST_F(SymbolDataTest, SymbolAssignmentWritesFirst2560Values)
{
    // A 2561st value is read if present but never written; a file without it works the same.
    for (const int count : {2561, 2560, 2600}) {
        SCOPED_TRACE(count);
        SimFixture local;
        local.openPort();
        const auto behind = pagePattern(9);
        // A value with index 2560 would land on the first byte of this page, so the pattern must
        // survive the upload.
        local.handheld().writeFlash(kAssignmentAreaStart + 2560, behind);
        auto values = patternValues(count, 5);
        const auto name = addFile("zuordnung" + std::to_string(count) + ".bin", valueFile(values));

        EXPECT_EQ(UploadSymbolAssignment(local.ctx.uploadTarget(), path(name)), kOk);

        EXPECT_EQ(local.handheld().readFlash(kAssignmentAreaStart, 2560), lowBytes(values, 0, 2560));
        // Block 13 (page 1, block 5): values 832..895 at byte positions 320..383 of the second page.
        EXPECT_EQ(local.handheld().readFlash(kAssignmentAreaStart + 512 + 320, 64), lowBytes(values, 832, 64));
        EXPECT_EQ(local.handheld().readFlash(kAssignmentAreaStart + 2560, 512), behind);
        for (int page = 0; page < 5; ++page)
            EXPECT_EQ(local.handheld().pageProgramCount(kAssignmentAreaStart + page * 512), 1);
        std::vector<std::string> expected;
        for (int block = 0; block < 40; ++block)
            expected.push_back("SymZuord:" + std::to_string(block));
        EXPECT_EQ(local.ui.statuses, expected);
    }
}

// The 256 values take bytes 8 to 263. The page has to be copied to the buffer before they are
// changed there, or programming it would lose the 8 bytes in front and the 248 behind.
TEST_F(SymbolDataTest, TurnoutListKeepsTheRestOfItsPage)
{
    const auto before = pagePattern(4);
    preload(kTurnoutListPage, before);
    const auto values = patternValues(256, 7);
    const auto name = addFile("liste.bin", valueFile(values));

    EXPECT_EQ(UploadTurnoutList(fx.ctx.uploadTarget(), path(name)), kOk);

    const auto page = flash(kTurnoutListPage, 512);
    EXPECT_EQ(ByteVector(page.begin() + 8, page.begin() + 264), lowBytes(values, 0, 256));
    EXPECT_EQ(ByteVector(page.begin(), page.begin() + 8), ByteVector(before.begin(), before.begin() + 8));
    EXPECT_EQ(ByteVector(page.begin() + 264, page.end()), ByteVector(before.begin() + 264, before.end()));
    EXPECT_EQ(fx.ui.statuses, std::vector<std::string>{"Weichenliste"});
    EXPECT_EQ(fx.handheld().pageProgramCount(kTurnoutListPage), 1);
}

using BlockUpload = std::function<Result(const UploadTarget&, const std::string&)>;

struct FileCase {
    const char* what;
    BlockUpload upload;
    int bytes;  // -1: no file at all, -2: a folder of that name
};

TEST_F(SymbolDataTest, MissingOrShortFileIsReportedAndNothingIsWritten)
{
    // A value takes two bytes, so the sizes sit just below each limit: 5119 bytes are 2559 values
    // and a half, one byte less than the 5120 the assignment needs.
    const std::vector<FileCase> cases{
        {"symbols short", UploadTurnoutSymbols, 2 * 16384 - 1},
        {"symbols empty", UploadTurnoutSymbols, 0},
        {"symbols missing", UploadTurnoutSymbols, -1},
        {"assignment 2559 values", UploadSymbolAssignment, 2 * 2559},
        {"assignment half value short", UploadSymbolAssignment, 2 * 2560 - 1},
        {"assignment folder", UploadSymbolAssignment, -2},
        {"list 255 values", UploadTurnoutList, 2 * 255},
        {"list missing", UploadTurnoutList, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture serves all the cases, so the box of the previous one has to go before the
        // size is checked.
        fx.ui.boxes.clear();
        // A new name per case keeps the "missing" cases from finding a file left by an earlier
        // one.
        const std::string name = "daten" + std::to_string(n++) + ".bin";
        if (c.bytes >= 0)
            addFile(name, ByteVector(static_cast<std::size_t>(c.bytes), 0x11));
        else if (c.bytes == -2)
            std::filesystem::create_directory(path(name));

        EXPECT_EQ(c.upload(fx.ctx.uploadTarget(), path(name)), kBadDataFile);

        ASSERT_EQ(fx.ui.boxes.size(), 1u);
        EXPECT_EQ(fx.ui.boxes[0].prompt, path(name) + "\rDatei fehlt oder ist unvollständig!");
        EXPECT_EQ(fx.ui.boxes[0].title, "Fehler!");
        EXPECT_EQ(fx.ui.boxes[0].icon, Icon::Critical);
        EXPECT_EQ(fx.ui.boxes[0].buttons, Buttons::Ok);
    }
    // The counters ran through all the cases. None can be negative, so a sum of 0 means that no
    // case touched a buffer or a page.
    EXPECT_EQ(bufferWrites() + requests(RequestKind::PageToBuffer1) + requests(RequestKind::ProgramBuffer1), 0);
    EXPECT_TRUE(fx.ui.statuses.empty());
}

TEST_F(SymbolDataTest, FailingRequestEndsTheBlock)
{
    struct Case {
        const char* what;
        BlockUpload upload;
        int values;
        RequestKind kind;
        int nth;
        int pagesProgrammed;
        std::string lastStatus;
    };
    // nth counts requests of one kind. A symbol half is one transfer, so the third belongs to
    // symbol 1, half 0. An assignment block takes four writes, so write 4 * 9 + 1 = 37 opens block
    // 9, when blocks 0 to 7 have already been programmed as one page. The second symbol page is
    // programmed after symbol 15, hence that last status.
    const std::vector<Case> cases{
        // Symbol 1, half 0: its page is never programmed.
        {"symbol transfer", UploadTurnoutSymbols, 16384, RequestKind::WriteSpiTransfer, 3, 0, "Mag.Sym.:1"},
        {"symbol page 2", UploadTurnoutSymbols, 16384, RequestKind::ProgramBuffer1, 2, 1, "Mag.Sym.:15"},
        {"assignment chunk", UploadSymbolAssignment, 2561, RequestKind::WriteSpi, 4 * 9 + 1, 1, "SymZuord:9"},
        {"assignment page", UploadSymbolAssignment, 2561, RequestKind::ProgramBuffer1, 1, 0, "SymZuord:7"},
        {"list copy", UploadTurnoutList, 256, RequestKind::PageToBuffer1, 1, 0, "Weichenliste"},
        {"list program", UploadTurnoutList, 256, RequestKind::ProgramBuffer1, 1, 0, "Weichenliste"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimFixture local;
        local.openPort();
        local.ctx.device.RequestRetries = 0; // a request fails at its first time-out
        local.sim.faults().ignoreRequestKind = static_cast<int>(c.kind);
        local.sim.faults().ignoreNth = c.nth;
        const auto name = addFile("block.bin", valueFile(patternValues(c.values, 1)));

        EXPECT_EQ(c.upload(local.ctx.uploadTarget(), path(name)), kFailed);

        // Pages finished before the failing request stay programmed; nothing is rolled back.
        EXPECT_EQ(local.handheld().totalPagePrograms(), c.pagesProgrammed);
        EXPECT_EQ(local.ui.status(), c.lastStatus);
        ASSERT_EQ(local.ui.boxes.size(), 1u);
        EXPECT_EQ(local.ui.boxes[0].title, "Timeout");
    }
}

} // namespace
} // namespace korvo::test
