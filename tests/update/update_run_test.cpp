/*
 * Runs the update, or single steps of it, against a simulated handheld and command station and
 * checks what the user, the flash and the caller get to see. A test fills `config`, calls
 * `start()`, adjusts the context or the scripted answers, and then calls `RunUpdate` or a step
 * such as `DetectHandheld`. Results are compared from two sides: the returned outcome, status
 * texts and boxes on one, the simulator's own flash, counters and violations on the other. Faults
 * and device properties are set before `start()`, retries and answers after it.
 */
#include "update_run_fixture.h"

#include "cli/exit_status.h"
#include "commands/command_station.h"
#include "text/failure_texts.h"
#include "upload/characters_configuration.h"
#include "update/handheld_detection.h"
#include "update/station_update_mode.h"
#include "update/update_run.h"

namespace korvo::test {
namespace {

using sim::RequestKind;

TEST_F(UpdateRunTest, WholeRunWritesFirmwareConfirmsAndEndsWithUpdateBeendet)
{
    start();
    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    EXPECT_TRUE(outcome.firmwareConfirmed);
    EXPECT_TRUE(outcome.uploadRan);
    EXPECT_EQ(outcome.uploadResult, kOk);
    // The flash itself is compared, so a run that merely reports the firmware as confirmed would
    // not pass.
    EXPECT_EQ(flashImage(), funkImage);
    EXPECT_TRUE(ui().sawStatus("Firmware ok!"));
    EXPECT_EQ(ui().status(), "Update beendet");
    EXPECT_EQ(ui().countBoxes("     Firmware-Update ok!      \r\r Jetzt erhält der Handregler u.U. \r  noch neue Daten, "
                              "bitte nicht \r          ausschalten!"),
              1);
    EXPECT_TRUE(sim().violations().empty()) << sim().violations().front();
}

TEST_F(UpdateRunTest, ConfigurationIsOnlyReportedWrittenWhenItReadsBackAsWritten)
{
    // The skip count decides which read goes wrong first. Reads 1 and 2 belong to the firmware
    // transfer, 3 and 4 come before the change, and 5 to 7 are the read-backs of the first
    // program. Skipping 2 therefore harms read 3, and skipping 4 with 15 faulty reads spoils all
    // three read-backs of all five programs.
    struct Case {
        const char* what;
        int unharmedReads;   // the firmware transfer reads the record twice first
        int faultyReads;
        Result uploadResult;
        int exitStatus;
    };
    const std::vector<Case> cases{
        {"one wrong read before the change", 2, 1, kOk, kExitSuccess},
        {"three wrong read-backs: programmed again", 4, 3, kOk, kExitSuccess},
        {"no read-back as written in five programs", 4, 3 * 5, kConfigurationNotVerified, kExitFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config.faults.corruptReadBackPage = kConfigurationRecord;
        config.faults.corruptReadBackSkip = c.unharmedReads;
        config.faults.corruptReadBacks = c.faultyReads;
        start();
        // Taken after `start()` and before the run, as the reference for the bytes the update must
        // leave alone.
        const auto before = fx->handheld().readFlash(kConfigurationRecord, kConfigurationRecordBytes);

        UpdateButtonOutcome outcome;
        outcome.run = RunUpdate(ctx().updateRun());

        EXPECT_EQ(outcome.run.uploadResult, c.uploadResult);
        EXPECT_EQ(exitStatusFor(outcome), c.exitStatus);
        // Only bytes 8 to 10 may change. This holds even for the case that ends in
        // `kConfigurationNotVerified`, because the fault harms what is read back and not what is
        // stored.
        auto expected = before;
        expected[8] = 0;
        expected[9] = 1;
        expected[10] = 0;
        EXPECT_EQ(fx->handheld().readFlash(kConfigurationRecord, kConfigurationRecordBytes), expected);
        EXPECT_EQ(ui().countBoxes("Konfiguration konnte nicht geschrieben werden!"), c.uploadResult == kOk ? 0 : 1);
    }
}

TEST_F(UpdateRunTest, DetectionRecognisesVariantsByArticleAndTexts)
{
    // 40251 and 40252 are decided by the article alone, while 40250 needs both texts. "FRE" is one
    // letter short and gives no type, and neither do the right texts under article 12345, so the
    // texts count only together with 40250.
    struct Case {
        const char* article;
        const char* text51;
        const char* text52;
        HandheldType type;
    } cases[] = {
        {"40251", "", "", HandheldType::Radio},           {"40252", "", "", HandheldType::StarterSet},
        {"40250", "FREI", "BELEGT", HandheldType::Radio}, {"40250", "LICHT ROT", "GRÜN", HandheldType::StarterSet},
        {"40250", "FRE", "BELEGT", HandheldType::None},   {"12345", "FREI", "BELEGT", HandheldType::None}};
    for (const auto& c : cases) {
        config.handheld.article = c.article;
        config.handheld.text51 = c.text51;
        config.handheld.text52 = c.text52;
        start();
        // Answers the question asked for an unrecognised handheld. With Yes the detection would
        // end in `kOk`, and the two unrecognised cases could not be told from the others by their
        // result.
        ui().defaultAnswer = Answer::No;
        std::string version, article;
        const Result result = DetectHandheld(ctx().bootLoader, ctx().ui, ctx().handheld, version, article);
        EXPECT_EQ(ctx().handheld.type, c.type) << c.article << " " << c.text51;
        EXPECT_EQ(article, c.article);
        if (c.type == HandheldType::None) {
            EXPECT_EQ(result, kUnrecognisedDeclined);
            EXPECT_EQ(ui().countBoxes("Handregler konnte nicht erkannt werden!\r\rTrotzdem ein Update versuchen?"), 1);
        } else {
            EXPECT_EQ(result, kOk);
            EXPECT_EQ(version, "1.2 vom: 1.1.20");
        }
    }
}

TEST_F(UpdateRunTest, ArticleNumbersNeedNoFlashRead)
{
    config.handheld.article = "40252";
    start();
    std::string version, article;
    EXPECT_EQ(DetectHandheld(ctx().bootLoader, ctx().ui, ctx().handheld, version, article), kOk);
    // Detection is called on its own here because a whole run reads flash later anyway, which
    // would hide a read made by the detection.
    EXPECT_EQ(sim().requestCount(RequestKind::ReadFlashToSpi), 0);
    EXPECT_EQ(ctx().handheld.HandheldTypeName, "Handregler aus Digital-Set");
}

TEST_F(UpdateRunTest, UnrecognisedHandheldDeclinedEndsWithFehlerBeimUpdate)
{
    config.handheld.article = "40250";
    config.handheld.text51 = "HALLO";
    start();
    ui().answer({Answer::No});
    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    EXPECT_EQ(outcome.detectResult, kUnrecognisedDeclined);
    EXPECT_TRUE(outcome.declinedByUser);
    EXPECT_EQ(ui().status(), "Fehler beim Update");
    // Declining has to stop the run before the first buffer write, so the handheld keeps its
    // firmware.
    EXPECT_EQ(sim().requestCount(RequestKind::WriteSpi), 0);
}

TEST_F(UpdateRunTest, UnrecognisedHandheldTriedAnywayHasNoFirmwareFile)
{
    config.handheld.article = "40250";
    config.handheld.text51 = "HALLO";
    start();
    // A leftover name must not lead to a firmware file. The type is None after this detection, the
    // old name survives it, and still no page is programmed at the firmware base.
    ctx().handheld.HandheldTypeName = "Handregler aus Digital-Set"; // from an earlier run
    ui().answer({Answer::Yes});
    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    EXPECT_EQ(outcome.detectResult, kOk);
    EXPECT_TRUE(ui().sawStatus("Fehler im Updatefile!"));
    EXPECT_EQ(ctx().handheld.type, HandheldType::None);
    EXPECT_EQ(ctx().handheld.HandheldTypeName, "Handregler aus Digital-Set");
    EXPECT_EQ(fx->handheld().pageProgramCount(kFirmwareBaseAddress), 0);
    EXPECT_TRUE(outcome.uploadRan); // the transfer's result stays 0
    EXPECT_EQ(ui().status(), "Update beendet");
}

TEST_F(UpdateRunTest, SilentHandheldIsRetriedOnceThenTheRunFails)
{
    config.faults.silentHandheld = true;
    start();
    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    // The version request and the acknowledgement request both unanswered:
    // the handheld was never there for this run, one box says what to check.
    EXPECT_EQ(outcome.detectResult, kFailed);
    EXPECT_TRUE(outcome.handheldSilent);
    EXPECT_EQ(ui().status(), "Fehler beim Update");
    EXPECT_TRUE(ui().sawStatus("PM01=20"));
    // An assertion that ends the test, since `boxes[0]` below must not be accessed in an empty
    // list.
    ASSERT_EQ(ui().boxes.size(), 1u);
    EXPECT_EQ(ui().boxes[0].prompt, kHandheldSilentPrompt);
    EXPECT_EQ(ui().boxes[0].title, kHandheldSilentTitle);
}

struct StationCase {
    const char* digits;
    bool qualifies;
};

class StationVersions : public UpdateRunTest, public ::testing::WithParamInterface<StationCase> {};

// Entering and leaving must come in pairs: one each for a qualifying station, none for another. A
// leave without an enter would send a station a request it has no use for.
TEST_P(StationVersions, QualifyingStationsShowTheDeviceAndAreSwitchedBack)
{
    config.station.versionDigits = GetParam().digits;
    start();
    RunUpdate(ctx().updateRun());
    const bool qualifies = GetParam().qualifies;
    // This is the program's own record of the mode. The simulated station is asked separately at
    // the end, since the two could disagree if a leave request were lost.
    EXPECT_FALSE(ctx().station.inUpdateMode());
    EXPECT_EQ(fx->station().enterCount(), qualifies ? 1 : 0);
    EXPECT_EQ(fx->station().leaveCount(), qualifies ? 1 : 0);
    EXPECT_EQ(ui().sawStatus("Zentrale Update-Mode"), qualifies);
    if (qualifies) {
        EXPECT_EQ(fx->station().displayedText(), "Update KORVO2");
    }
    EXPECT_FALSE(fx->station().inUpdateMode());
}

// The first two digits of the number decide, not of the text: "0123456789" is 123456789 as a
// number, its prefix is 12, and it qualifies just like "1234567890". Prefixes 24 and 13 do not.
INSTANTIATE_TEST_SUITE_P(Digits, StationVersions,
                         ::testing::Values(StationCase{"1234567890", true}, StationCase{"4200000001", true},
                                           StationCase{"0123456789", true}, StationCase{"2400000000", false},
                                           StationCase{"1300000000", false}));

TEST_F(UpdateRunTest, NoStationAtAllLeavesItAlone)
{
    config.station.present = false;
    start();
    // A missing station is no error: the step returns `kOk` with version 0, so a handheld can be
    // updated without one.
    EXPECT_EQ(EnterStationUpdateMode(ctx().station, ctx().ui, ctx().edition.DeviceName), kOk);
    EXPECT_EQ(ctx().station.StationVersion, 0);
    EXPECT_FALSE(ctx().station.inUpdateMode());
}

TEST_F(UpdateRunTest, StationEntryTimeoutStopsTheRunWithoutLeaving)
{
    config.station.versionDigits = "4212345678";
    config.faults.ignoreRequestKind = static_cast<int>(RequestKind::StationEnter);
    config.faults.ignoreNth = 1;
    start();
    ctx().device.RequestRetries = 0; // a request fails at its first time-out
    const RunOutcome outcome = RunUpdate(ctx().updateRun());
    EXPECT_NE(outcome.stationResult, kOk);
    EXPECT_EQ(ui().countBoxes(stationTimeoutPrompt("enter_boot_loader")), 1);
    EXPECT_EQ(ui().status(), "Fehler beim Update");
    // The entry was never answered, so there is nothing to switch back. The version request count
    // of 0 shows that the run stopped before it turned to the handheld.
    EXPECT_EQ(fx->station().leaveCount(), 0);
    EXPECT_EQ(sim().requestCount(RequestKind::VersionRequest), 0);
}

// The program ends in the middle of the firmware transfer, from inside one of
// its waits, while a message of the run is on its way.
TEST_F(UpdateRunTest, EndingDuringTheRunSwitchesTheStationBackFirst)
{
    config.station.versionDigits = "4212345678";
    // Messages take their bus time, so that one is seen on its way.
    config.timing = sim::TimingModel::loconet();
    start();
    // The starting values are the failing ones, `stationInUpdateMode` included, so a callback that
    // never ran cannot look like a success. The values are noted inside the callback because the
    // run continues afterwards and could change them.
    struct Seen {
        bool ran = false, inFlight = false, stationInUpdateMode = true;
        int leaves = 0;
        std::size_t echoBoxes = 0, violations = 0;
    } seen;
    // A `std::function` and not `auto`, because the lambda names itself to be scheduled again. It
    // looks every millisecond until a message is on its way, and only then switches the station
    // back.
    std::function<void()> endWhenInFlight = [&] {
        if (!ctx().link.transmitting()) {
            fx->pump.scheduleIn(0.001, endWhenInFlight);
            return;
        }
        seen.ran = seen.inFlight = true;
        LeaveStationUpdateModeBeforeEnd(ctx().station);
        seen.leaves = fx->station().leaveCount();
        seen.stationInUpdateMode = fx->station().inUpdateMode();
        seen.echoBoxes = static_cast<std::size_t>(ui().countBoxes("Message kann nicht gesendet werden!"));
        seen.violations = sim().violations().size();
    };
    // `seen.ran` keeps a later box with the same title from scheduling the ending a second time.
    ui().onBox = [&](const RecordedBox& box) {
        if (box.title == "Update" && !seen.ran)
            fx->pump.scheduleIn(20.0, endWhenInFlight); // inside the block transfer
    };

    RunUpdate(ctx().updateRun());

    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(seen.inFlight);
    EXPECT_EQ(seen.leaves, 1);
    EXPECT_FALSE(seen.stationInUpdateMode);
    EXPECT_EQ(seen.echoBoxes, 0u);
    EXPECT_EQ(seen.violations, 0u);
    // The run, had it gone on, does not switch it back a second time.
    EXPECT_EQ(fx->station().leaveCount(), 1);

    // Nothing to do when the station was never switched, or is back already.
    const int written = sim().requestCount(RequestKind::StationLeave);
    // The station is back already, so this call must write nothing. The count is taken just before
    // it and has to stay the same.
    LeaveStationUpdateModeBeforeEnd(ctx().station);
    EXPECT_EQ(sim().requestCount(RequestKind::StationLeave), written);
}

// The nine-digit number gives 12, which a fixed division by 100000000 would turn into 1, so the
// length has to be taken into account. Numbers with fewer than two digits come back as they are.
TEST(StationVersionPrefix, FirstTwoDigits)
{
    EXPECT_EQ(stationVersionPrefix(4212345678LL), 42);
    EXPECT_EQ(stationVersionPrefix(123456789LL), 12);
    EXPECT_EQ(stationVersionPrefix(0), 0);
    EXPECT_EQ(stationVersionPrefix(7), 7);
}

TEST_F(UpdateRunTest, ClientEditionShowsItsDeviceNameOnTheStation)
{
    // Prefix 12 qualifies. With another prefix the station would not be switched and would show no
    // text.
    config.station.versionDigits = "1200000000";
    config.handheld.article = "40251";
    start(editionFor("ZRB"));
    EnterStationUpdateMode(ctx().station, ctx().ui, ctx().edition.DeviceName);
    EXPECT_EQ(fx->station().displayedText(), "Update AERO VENTO");
}

} // namespace
} // namespace korvo::test

namespace korvo::test {
namespace {

// `nth` is the first request of the kind to go unanswered and `count` how many in a row. `failure`
// is the whole expected text, from the outer step through the place to the command and the reason.
struct FailureCase {
    const char* name;
    const char* stationDigits;
    RequestKind ignoredKind;
    int nth;
    int count;
    const char* failure;
};

class RunFailures : public UpdateRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailures, SayWhereTheyHappened)
{
    const auto& c = GetParam();
    // "2400000000" does not qualify, so those cases run without switching the station. The entry
    // case needs a qualifying number, or the request to be ignored would never be sent.
    config.station.versionDigits = c.stationDigits;
    config.faults.ignoreRequestKind = static_cast<int>(c.ignoredKind);
    config.faults.ignoreNth = c.nth;
    config.faults.ignoreCount = c.count;
    start();
    // This does not shorten the acknowledgement request after the restart, which has its own
    // attempts: that case has to ignore 21 in a row before the run fails.
    ctx().device.RequestRetries = 0; // a request fails at its first time-out
    EXPECT_EQ(RunUpdate(ctx().updateRun()).failure, c.failure);
}

// For the configuration record the sum is 4 + 310 + 2 = 316: 315 flash reads are answered and the
// next is not. It is the second of the two reads the firmware transfer makes of that record, so a
// change in the number of earlier reads moves the fault to another place and changes the expected
// text.
INSTANTIATE_TEST_SUITE_P(
    Steps, RunFailures,
    ::testing::Values(
        // Three chunk writes a block: the 30th is the third of block 9, in the page at 0x300200.
        FailureCase{"block_write", "2400000000", RequestKind::WriteSpi, 30, 1,
                    "TransferFirmware: Block 9, Seite 0x300200: write_to_spibuf: keine Antwort"},
        FailureCase{"station_entry", "4212345678", RequestKind::StationEnter, 1, 1,
                    "EnterStationUpdateMode: enter_boot_loader: keine Antwort"},
        FailureCase{"pm01_after_restart", "2400000000", RequestKind::Pm01, 1, 21,
                    "TransferFirmware: nach dem Neustart: send_pm01: keine Bestätigung"},
        FailureCase{"configuration_record", "2400000000", RequestKind::ReadFlashToSpi, 2 * 2 + 62 * 5 + 2, 1,
                    "TransferFirmware: Konfiguration 0x3F0000: read_flash_to_spibuf: keine Antwort"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace korvo::test
