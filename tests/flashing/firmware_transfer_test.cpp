#include "../update/update_run_fixture.h"

#include "flashing/firmware_transfer.h"
#include "update/update_run.h"

#include <algorithm>
#include "update/handheld_detection.h"
#include "loconet/request.h"
#include "text/failure_texts.h"

namespace korvo::test {
namespace {

using sim::RequestKind;

const char* const kLoadedBox = "     Firmware-Update ok!      \r\r Jetzt erhält der Handregler u.U. \r  noch neue Daten, "
                               "bitte nicht \r          ausschalten!";

class FirmwareTransfer : public UpdateRunTest {
protected:
    // Detects the handheld and transfers; returns the transfer's result.
    Result transfer(FirmwareTransferReport* report = nullptr)
    {
        // Detection fills in version, article and the context's handheld, so it has to come first.
        // The check is an EXPECT because an ASSERT can only be used in a function that returns
        // void.
        std::string version, article;
        EXPECT_EQ(DetectHandheld(ctx().bootLoader, ctx().ui, ctx().handheld, version, article), kOk);
        // The outcome comes back through this variable, which TransferFirmware takes as an
        // argument.
        Result result = kOk;
        TransferFirmware(ctx().bootLoader, ctx().ui, firmwareTransferInput(ctx().updateRun()), version, article, result,
                         report);
        return result;
    }

    int boxesTitled(const std::string& title) const
    {
        int n = 0;
        for (const auto& b : fx->ui.boxes)
            n += b.title == title;
        return n;
    }
};

TEST_F(FirmwareTransfer, WritesVerifiesRestartsAndConfirms)
{
    start();
    FirmwareTransferReport report;
    EXPECT_EQ(transfer(&report), kOk);
    EXPECT_TRUE(report.confirmed);
    EXPECT_EQ(flashImage(), funkImage);
    // Every full page programmed once, the last (block 496 only) too.
    for (int page = 0; page <= 62; ++page)
        EXPECT_EQ(fx->handheld().pageProgramCount(kFirmwareBaseAddress + page * kFlashPageSize), 1) << page;
    // Four buffer writes a block. A full page is read back 120 bytes at a
    // time (four reads of six chunks and one of two), the last page's one
    // block in four chunks. The two display texts (two buffer reads each) and
    // the configuration record (seven) are read twice: they decide the
    // variant and the restart wait.
    EXPECT_EQ(sim().requestCount(RequestKind::WriteSpi) + sim().requestCount(RequestKind::WriteSpiTransfer),
              4 * kFirmwareBlocks);
    // A fresh handheld: the status once, page 0 compared and found different,
    // the last page (copied first) compared after its copy and its program.
    EXPECT_EQ(sim().requestCount(RequestKind::ComparePage), 3);
    EXPECT_EQ(sim().requestCount(RequestKind::StatusRead), 4);
    EXPECT_EQ(sim().requestCount(RequestKind::PageToBuffer1), 1);
    EXPECT_EQ(sim().requestCount(RequestKind::ReadSpi), 2 * 2 * 2 + 62 * 26 + 4 + 2 * 7 + 4);
    EXPECT_EQ(sim().requestCount(RequestKind::ReadFlashToSpi), 2 * 2 + 62 * 5 + 1 + 2);
    ASSERT_GE(ui().boxes.size(), 3u);
    EXPECT_EQ(ui().boxes[0].prompt, "Funk- oder LocoNet-Handregler :\r\rVersion im Handregler: 1.2 vom: 1.1.20\r\r"
                                    "Soll die Version 1.5 vom 18.10.16 geladen werden?");
    EXPECT_EQ(ui().boxes[0].buttons, Buttons::YesNo);
    EXPECT_EQ(ui().boxes[1].title, "Achtung!");
    EXPECT_EQ(ui().boxes[2].prompt, kLoadedBox);
    EXPECT_EQ(ui().status(), "Firmware ok!");
    EXPECT_TRUE(ui().sawStatus("0%"));
    EXPECT_TRUE(ui().sawStatus("50%"));
    EXPECT_TRUE(ui().sawStatus("100%"));
    EXPECT_TRUE(ui().sawStatus("##        ") || ui().sawStatus("  ##      "));
}

TEST_F(FirmwareTransfer, PageFailingOnceIsWrittenAgain)
{
    config.faults.corruptReadBackPage = 0x300400;
    config.faults.corruptReadBacks = 1;
    start();
    EXPECT_EQ(transfer(), kOk);
    EXPECT_EQ(flashImage(), funkImage);
    EXPECT_EQ(fx->handheld().pageProgramCount(0x300400), 2);
    // The percentage stepped back to the page's first block.
    const auto& s = ui().statuses;
    const auto at = std::find(s.begin(), s.end(), "4%");
    ASSERT_NE(at, s.end());
    EXPECT_NE(std::find(at + 1, s.end(), "3%"), s.end());
}

TEST_F(FirmwareTransfer, PageFailingFiveTimesIsGivenUp)
{
    config.faults.corruptReadBackPage = 0x300400;
    config.faults.corruptReadBacks = 5;
    start();
    EXPECT_EQ(transfer(), kFailed);
    EXPECT_EQ(ui().countBoxes("Flash Block kann nicht beschrieben werden!"), 1);
    EXPECT_EQ(ui().status(), "Fehler");
    EXPECT_EQ(fx->handheld().pageProgramCount(0x300400), 5);
    EXPECT_FALSE(fx->handheld().restarted());
}

// A read command that fails in the middle of a read-back: the other commands
// of that position are still sent, then the pass starts again from position 0.
TEST_F(FirmwareTransfer, AFailedReadInAPassStillSendsTheRestOfThePosition)
{
    // Read commands 1..8 read the two display texts twice, 9 and 10 the
    // flash status before and after page 0's compare; 12 is the second of
    // the first read-back (buffer offset 28 of the first 120 bytes, page 0).
    config.faults.ignoreRequestKind = static_cast<int>(RequestKind::ReadSpi);
    config.faults.ignoreNth = 12;
    start();
    ctx().device.RequestRetries = 0; // a request fails at its first time-out
    EXPECT_EQ(transfer(), kOk);
    EXPECT_EQ(ui().countBoxes(handheldTimeoutPrompt("read_spibuf")), 1);
    // The broken pass: one flash read and all six buffer reads.
    EXPECT_EQ(sim().requestCount(RequestKind::ReadSpi), 2 * 2 * 2 + 62 * 26 + 4 + 2 * 7 + 4 + 6);
    EXPECT_EQ(sim().requestCount(RequestKind::ReadFlashToSpi), 2 * 2 + 62 * 5 + 1 + 2 + 1);
    EXPECT_EQ(flashImage(), funkImage);
}

// A handheld whose page program takes longer than its 2-s limit: the first
// program is sent again, its late answer makes the limit twice that time, and
// every later page is programmed once, without waiting for a second answer.
TEST_F(FirmwareTransfer, ASlowPageProgramLengthensItsLimitOnce)
{
    config.timing = sim::TimingModel::loconet();
    config.timing.pageProgramSeconds = 2.05;
    start();
    EXPECT_EQ(transfer(), kOk);
    EXPECT_EQ(flashImage(), funkImage);
    EXPECT_EQ(ctx().link.counters().requestRetries, 1);
    EXPECT_GE(ctx().link.counters().limitsAdapted, 1);
    EXPECT_NEAR(ctx().link.answerLimit("write_buf1_to_flash", kRequestTimeoutSeconds), 4.1, 0.05);
    EXPECT_EQ(ctx().link.answerLimit("write_to_spibuf", kRequestTimeoutSeconds), kRequestTimeoutSeconds);
    EXPECT_EQ(sim().requestCount(RequestKind::ProgramBuffer1), 63 + 1);
    EXPECT_TRUE(sim().violations().empty());
    EXPECT_EQ(ui().countBoxes("write_buf1_to_flash"), 0);
}

// The kind, nth and count choose which requests go unanswered, and stage is the text expected
// behind the colon in the box. The name becomes part of the test's name, so it must be unique and
// may hold only letters, digits and underscores.
struct StageCase {
    const char* name;
    RequestKind kind;
    int nth;
    int count;
    const char* stage;
    Result result;
};

class LocoNetFailureStages : public FirmwareTransfer, public ::testing::WithParamInterface<StageCase> {};

TEST_P(LocoNetFailureStages, NameTheStep)
{
    const auto& c = GetParam();
    config.faults.ignoreRequestKind = static_cast<int>(c.kind);
    config.faults.ignoreNth = c.nth;
    config.faults.ignoreCount = c.count;
    start();
    ctx().device.RequestRetries = 0; // a request fails at its first time-out
    EXPECT_EQ(transfer(), c.result);
    EXPECT_EQ(ui().countBoxes(firmwareOutputFailedPrompt(c.stage)), 1);
    EXPECT_EQ(ui().status(), "Fehler");
}

// Read commands before the configuration record: two text reads twice, five
// per full page (62 pages) and one for the last page.
constexpr int kReadsBeforeConfiguration = 2 * 2 + 62 * 5 + 1;

INSTANTIATE_TEST_SUITE_P(
    Stages, LocoNetFailureStages,
    ::testing::Values(StageCase{"first_block", RequestKind::WriteSpi, 1, 1, "", kFailed},
                      StageCase{"later_block", RequestKind::WriteSpi, 30, 1, "1", kFailed},
                      StageCase{"last_page", RequestKind::ReadFlashToSpi, kReadsBeforeConfiguration, 6, "2",
                                kPageNotVerified},
                      StageCase{"configuration", RequestKind::ReadFlashToSpi, kReadsBeforeConfiguration + 1, 1, "3",
                                kFailed},
                      StageCase{"pm01_after_restart", RequestKind::Pm01, 1, 21, "4", kFailed},
                      StageCase{"version_after_restart", RequestKind::VersionRequest, 3, 1, "5", kFailed}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FirmwareTransfer, UpToDateHandheldDeclinedWritesNothing)
{
    // The package holds version 1.5, so minor 5 makes the handheld up to date and brings up
    // another question than the usual one.
    config.handheld.minor = 5;
    start();
    // Answers are queued after start(), which makes the user interface they go to.
    ui().answer({Answer::No});
    FirmwareTransferReport report;
    EXPECT_EQ(transfer(&report), kDeclined);
    EXPECT_TRUE(report.declinedByUser);
    ASSERT_EQ(ui().boxes.size(), 1u);
    EXPECT_EQ(ui().boxes[0].prompt, "Die Handregler Software ist aktuell!\r\r   Ein Update ist nicht notwendig!\r\r"
                                    "    Update trotzdem durchführen? ");
    EXPECT_EQ(ui().boxes[0].icon, Icon::Information);
    EXPECT_EQ(ui().status(), "Software aktuell!");
    EXPECT_EQ(sim().requestCount(RequestKind::WriteSpi), 0);
}

TEST_F(FirmwareTransfer, LoadQuestionDeclinedClearsStatus)
{
    start();
    ui().answer({Answer::No});
    EXPECT_EQ(transfer(), kDeclined);
    // Declining the usual question leaves an empty status, unlike the up-to-date case above,
    // although both return kDeclined.
    EXPECT_EQ(ui().status(), "");
    EXPECT_EQ(sim().requestCount(RequestKind::WriteSpi), 0);
}

TEST_F(FirmwareTransfer, OtherArticleGetsTheErrorBoxAndTheUploadStillRuns)
{
    config.handheld.article = "40251";
    start();
    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    EXPECT_EQ(outcome.firmwareResult, kOk);
    EXPECT_FALSE(outcome.firmwareConfirmed);
    EXPECT_EQ(outcome.firmwareNotChanged, FirmwareNotChanged::OtherArticle);
    EXPECT_TRUE(outcome.uploadRan);
    ASSERT_FALSE(ui().boxes.empty());
    EXPECT_EQ(ui().boxes[0].prompt, "Fehler!");
    EXPECT_EQ(ui().boxes[0].title, "");
    EXPECT_EQ(sim().requestCount(RequestKind::WriteSpiTransfer) > 0, true); // configuration written
    EXPECT_EQ(fx->handheld().pageProgramCount(kFirmwareBaseAddress), 0);
}

// That handheld never receives the firmware, so a bad or missing file of the
// package does not stop its data upload.
TEST_F(FirmwareTransfer, OtherArticleIsNotStoppedByTheFirmwareFile)
{
    auto bad = firmwareFileBytes(1, 5, 18, 10, 16, funkImage);
    bad[46 + 17 * 66 + 1] = 18;
    for (const char* article : {"40251", "40252"}) {
        config.handheld.article = article;
        writeBinaryFile(folder.file("funk.bin"), bad);
        writeBinaryFile(folder.file("zentrale.bin"), bad);
        start();
        EXPECT_EQ(transfer(), kOk) << article;
        ASSERT_EQ(ui().boxes.size(), 1u) << article;
        EXPECT_EQ(ui().boxes[0].prompt, "Fehler!");
    }
}

TEST_F(FirmwareTransfer, NoAnnouncementAsksAndWaitsOnWithYes)
{
    config.faults.neverAnnounce = true;
    start();
    ui().answer({Answer::Yes, Answer::Yes, Answer::No}); // load? yes; wait on? yes; wait on? no
    const double before = fx->clock.seconds();
    FirmwareTransferReport report;
    EXPECT_EQ(transfer(&report), kOk);
    EXPECT_FALSE(report.confirmed);
    EXPECT_EQ(ui().countBoxes("KORVO2 meldet sich nicht zurück!\r     weiter warten?     "), 2);
    EXPECT_GT(fx->clock.seconds() - before, 140.0);
}

// Other throttles select their locos while the handheld restarts: only the
// handheld's own address (3, from its configuration record) ends the wait.
// When only others came by the limit, the wrong-loco box names them.
TEST_F(FirmwareTransfer, RestartWaitEndsOnlyWithTheHandheldsOwnLoco)
{
    struct Case {
        const char* what;
        std::vector<int> others;
        int announced;  // -1: the handheld does not announce itself
        Result result;
        const char* wrongLocoBox;  // nullptr: none
        int waitQuestions;
    };
    const std::vector<Case> cases{
        {"others before the handheld", {17, 42}, 3, kOk, nullptr, 0},
        {"only another loco", {}, 5, kFailed,
         "KORVO2 hat die falsche Lok beim Starten angemeldet!\rAngemeldet: Lok 5; erwartet: Lok 3", 0},
        {"others, the handheld silent", {17, 42, 17}, -1, kFailed,
         "KORVO2 hat die falsche Lok beim Starten angemeldet!\rAngemeldet: Lok 17, Lok 42; erwartet: Lok 3", 0},
        {"nothing at all", {}, -1, kOk, nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config.faults = sim::Faults{};
        config.faults.otherLocoRequestsAfterRestart = c.others;
        config.faults.neverAnnounce = c.announced < 0;
        config.faults.announceLocoAddress = c.announced < 0 ? -1 : c.announced;
        start();
        ui().defaultAnswer = Answer::Yes;
        ui().onBox = [this](const RecordedBox& box) {
            if (box.prompt.find("meldet sich nicht zur") != std::string::npos)
                ui().defaultAnswer = Answer::No;  // Yes to the first wait question, then No
        };
        FirmwareTransferReport report;
        EXPECT_EQ(transfer(&report), c.result);
        EXPECT_EQ(report.confirmed, c.announced == 3);
        EXPECT_EQ(ui().countBoxes("KORVO2 meldet sich nicht zurück!\r     weiter warten?     "), c.waitQuestions);
        int wrongLocoBoxes = 0;
        for (const auto& box : ui().boxes)
            wrongLocoBoxes += box.prompt.find("falsche Lok") != std::string::npos;
        EXPECT_EQ(wrongLocoBoxes, c.wrongLocoBox ? 1 : 0);
        if (c.wrongLocoBox) {
            EXPECT_EQ(ui().countBoxes(c.wrongLocoBox), 1);
        }
    }
}

TEST_F(FirmwareTransfer, LocoAddressFromBothConfigurationBytes)
{
    config.handheld.locoAddress = 3 + 2 * 128;
    start();
    EXPECT_EQ(transfer(), kOk);
}

TEST_F(FirmwareTransfer, WrongVersionReadBack)
{
    // The handheld comes back as 1.4 after 1.5 was loaded. This has its own result, apart from a
    // failed request.
    config.handheld.minorAfterRestart = 4;
    start();
    EXPECT_EQ(transfer(), kWrongVersion);
    EXPECT_EQ(ui().countBoxes("Es wurde die falsche Version nach dem Update gelesen!"), 1);
}

TEST_F(FirmwareTransfer, ClientEditionRefusesTheStarterSetHandheld)
{
    config.handheld.article = "40252";
    start(editionFor("ZRB"));
    // The result is the same as for a user's No, but no question was asked: the one box is the
    // refusal.
    EXPECT_EQ(transfer(), kDeclined);
    ASSERT_EQ(ui().boxes.size(), 1u);
    EXPECT_EQ(ui().boxes[0].prompt, "Fehler: Update nicht möglich!\r falsche Handregler-Version  ");
    EXPECT_EQ(ui().boxes[0].title, "Aero Vento Update");
    EXPECT_EQ(sim().requestCount(RequestKind::WriteSpi), 0);
}

TEST_F(FirmwareTransfer, BadFirmwareFileIsRefusedBeforeAnythingIsWritten)
{
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, funkImage);
    bytes[46 + 17 * 66 + 1] = 18; // record 17 carries block number 18
    writeBinaryFile(folder.file("funk.bin"), bytes);
    start();
    EXPECT_EQ(transfer(), kBadFirmwareFile);
    ASSERT_EQ(ui().boxes.size(), 1u);
    EXPECT_EQ(ui().boxes[0].prompt, "Das Update-File ist nicht in Ordnung\n\r oder passt nicht zum Gerät!");
    EXPECT_EQ(ui().status(), "Fehler");
    // Blocks 0 to 16 of this file are in order. That not one of them was sent shows that the file
    // is checked as a whole before the first write.
    EXPECT_EQ(sim().requestCount(RequestKind::WriteSpi), 0);
    EXPECT_EQ(fx->handheld().totalPagePrograms(), 0);
}

TEST_F(FirmwareTransfer, FileWithoutTheHeaderLineIsRefused)
{
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, funkImage);
    bytes[0] = 'X';
    writeBinaryFile(folder.file("funk.bin"), bytes);
    start();
    EXPECT_EQ(transfer(), kBadFirmwareFile);
    EXPECT_EQ(fx->handheld().totalPagePrograms(), 0);
}

TEST_F(FirmwareTransfer, ShortOrMissingFirmwareFile)
{
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, funkImage);
    // One byte less is enough to have the file refused.
    bytes.resize(bytes.size() - 1);
    writeBinaryFile(folder.file("funk.bin"), bytes);
    start();
    EXPECT_EQ(transfer(), kBadFirmwareFile);
    EXPECT_EQ(fx->handheld().totalPagePrograms(), 0);

    // The path is changed in the running context, so the second transfer uses the same fixture.
    // The boxes are cleared first, or the count below would include the one from the short file.
    ctx().package.FunkFile = folder.file("gone.bin");
    ui().boxes.clear();
    EXPECT_EQ(transfer(), kBadFirmwareFile);
    ASSERT_EQ(ui().boxes.size(), 1u);
    EXPECT_EQ(ui().boxes[0].prompt, "Updatefile nicht vorhanden!");
}

} // namespace
} // namespace korvo::test
