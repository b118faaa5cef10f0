#include "update/update_run.h"

#include "commands/boot_loader.h"
#include "commands/command_station.h"
#include "flashing/firmware_transfer.h"
#include "update/handheld_detection.h"
#include "update/station_update_mode.h"
#include "upload/package_check.h"
#include "upload/upload_data.h"

namespace korvo {

namespace {
// A message placed behind one in flight goes out with that one's echo; a
// type-1 interface paces it.
constexpr double kTransmitStartSeconds = kPacedWriteLimitSeconds;
} // namespace

void LeaveStationUpdateModeBeforeEnd(CommandStation& station)
{
    if (!station.inUpdateMode())
        return;
    // The run may have a message on its way: its echo, or the echo
    // supervision, ends it before the station's message goes out.
    station.awaitLinkIdle(kEchoTimeoutSeconds + kTransmitStartSeconds);
    station.leaveUpdateMode();
    // The answer to the run's request may have been taken for the station's:
    // the program ends only once the station's message is on LocoNet.
    station.awaitLinkIdle(kEchoTimeoutSeconds + kTransmitStartSeconds);
}

namespace {

// The line that says where a step failed: the place and command the step's
// objects noted, or what the result means.
std::string failureLine(const char* step, Result result, const FailurePlace& failures)
{
    const bool commandFailed =
        result == kFailed || result == kPageNotVerified || result == kStopped || result == kHandheldGone;
    const std::string& where = failures.lastFailure();
    return std::string(step) + ": " + (commandFailed && !where.empty() ? where : resultText(result));
}

} // namespace

void ShowHandheldGone(UserInterface& ui)
{
    ui.messageBox(kHandheldGonePrompt, "Achtung!", Buttons::Ok, Icon::Critical);
}

FirmwareTransferInput firmwareTransferInput(const UpdateRunParts& run)
{
    return FirmwareTransferInput{run.handheld, run.package.FunkFile, run.package.ZentraleFile, run.DeviceName,
                                 run.refusesStarterSet};
}

bool EnterRun(const UpdateRunParts& run, RunOutcome& outcome, std::string& VersionText, std::string& ArticleText,
              const std::string& failureStatus)
{
    // A package that cannot be loaded whole must not start an update that
    // would stop half-way: it is checked before the command station is touched.
    outcome.packageResult = CheckPackageData(run.ui, run.package);
    if (outcome.packageResult != kOk) {
        outcome.failure = "CheckPackageData: " + resultText(outcome.packageResult);
        run.ui.setStatus(failureStatus);
        return false;
    }

    run.station.failures().clear();
    run.bootLoader.beginRun();
    outcome.stationResult = EnterStationUpdateMode(run.station, run.ui, run.DeviceName);
    if (outcome.stationResult != kOk)
        outcome.failure = failureLine("EnterStationUpdateMode", outcome.stationResult, run.station.failures());
    if (outcome.stationResult == kOk) {
        run.bootLoader.failures().clear();
        outcome.detectResult = DetectHandheld(run.bootLoader, run.ui, run.handheld, VersionText, ArticleText);
        outcome.declinedByUser = outcome.detectResult == kUnrecognisedDeclined;
        // Detection fails with kFailed only when the handheld acknowledged nothing.
        outcome.handheldSilent = outcome.detectResult == kFailed && !run.bootLoader.lineSilent();
        outcome.versionBefore = VersionText;
        outcome.article = ArticleText;
        if (outcome.detectResult != kOk && !outcome.declinedByUser)
            outcome.failure = failureLine("DetectHandheld", outcome.detectResult, run.bootLoader.failures());
    }
    if (outcome.stationResult != kOk || outcome.detectResult != kOk) {
        run.ui.setStatus(failureStatus);
        run.station.leaveUpdateMode();
        outcome.stopped = outcome.stationResult == kStopped || outcome.detectResult == kStopped;
        if (outcome.detectResult == kHandheldGone)
            ShowHandheldGone(run.ui);
        return false;
    }
    return true;
}

namespace {

RunOutcome runSteps(const UpdateRunParts& run)
{
    RunOutcome outcome;
    std::string VersionText;
    std::string ArticleText;
    if (!EnterRun(run, outcome, VersionText, ArticleText, "Fehler beim Update"))
        return outcome;

    FirmwareTransferReport report;
    run.bootLoader.failures().clear();
    TransferFirmware(run.bootLoader, run.ui, firmwareTransferInput(run), VersionText, ArticleText,
                     outcome.firmwareResult, &report);
    outcome.firmwareConfirmed = report.confirmed;
    outcome.versionAfter = report.versionAfter;
    outcome.firmwareNotChanged = report.notChanged;
    outcome.article = ArticleText;
    outcome.declinedByUser = report.declinedByUser;
    if (outcome.firmwareResult != kOk && !outcome.declinedByUser)
        outcome.failure = failureLine("TransferFirmware", outcome.firmwareResult, run.bootLoader.failures());
    if (outcome.firmwareResult == kOk) {
        outcome.uploadRan = true;
        run.bootLoader.failures().clear();
        outcome.uploadResult = UploadData(UploadTarget{run.bootLoader, run.ui, run.programEachRecord, run.verifyData}, run.package);
        if (outcome.uploadResult != kOk)
            outcome.failure = failureLine("UploadData", outcome.uploadResult, run.bootLoader.failures());
    }
    run.station.leaveUpdateMode();
    run.ui.setStatus("Update beendet");
    if (outcome.firmwareResult == kHandheldGone || outcome.uploadResult == kHandheldGone)
        ShowHandheldGone(run.ui);
    outcome.reachedEnd = true;
    outcome.stopped = outcome.firmwareResult == kStopped || outcome.uploadResult == kStopped;
    return outcome;
}

} // namespace

RunOutcome RunUpdate(const UpdateRunParts& run)
{
    run.bootLoader.pageCounts() = {};
    RunOutcome outcome = runSteps(run);
    // Whatever way the run ended, its report holds what the devices did.
    outcome.pagesWritten = run.bootLoader.pageCounts().written;
    outcome.pagesReadBack = run.bootLoader.pageCounts().readBack;
    outcome.lineSilent = run.bootLoader.lineSilent();
    return outcome;
}

} // namespace korvo
