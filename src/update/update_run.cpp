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

// How a step of the run ended, and the line that says where it failed: the
// place and command of the step's last command failure, or what the result
// means; empty when the step gave kOk.
struct StepEnd {
    Result result = kOk;
    std::string failure;
    std::string place;
};

template <typename Step>
StepEnd runStep(const char* name, CommandFailures& failures, Step step)
{
    const auto watch = failures.watch();
    StepEnd end{step(), {}, {}};
    if (end.result == kOk)
        return end;
    const bool commandFailed = end.result == kFailed || end.result == kPageNotVerified || end.result == kStopped ||
                               end.result == kHandheldGone;
    const auto& failure = watch.last();
    end.failure = std::string(name) + ": " + (commandFailed && failure ? failure->text() : resultText(end.result));
    if (commandFailed && failure)
        end.place = failure->place;
    return end;
}

} // namespace

void ShowHandheldGone(UserInterface& ui)
{
    ui.messageBox(kHandheldGonePrompt, "Achtung!", Buttons::Ok, Icon::Critical);
}

FirmwareTransferInput firmwareTransferInput(const UpdateRunParts& run)
{
    return FirmwareTransferInput{run.handheld, run.package.FunkFile, run.package.ZentraleFile, run.DeviceName,
                                 run.refusesStarterSet, run.writeAll};
}

bool EnterRun(const UpdateRunParts& run, RunOutcome& outcome, std::string& VersionText, std::string& ArticleText,
              const std::string& failureStatus)
{
    // A package that cannot be loaded whole must not start an update that
    // would stop half-way: it is checked before the command station is touched.
    outcome.packageResult = CheckPackageData(run.ui, run.package);
    if (outcome.packageResult != kOk) {
        outcome.failure = "CheckPackageData: " + resultText(outcome.packageResult);
        run.ui.reportProgress({RunPhase::Failed});
        run.ui.setStatus(failureStatus);
        return false;
    }

    run.bootLoader.beginRun();
    const StepEnd entered = runStep("EnterStationUpdateMode", run.station.failures(),
                                    [&] { return EnterStationUpdateMode(run.station, run.ui, run.DeviceName); });
    outcome.stationResult = entered.result;
    outcome.failure = entered.failure;
    outcome.failurePlace = entered.place;
    if (outcome.stationResult == kOk) {
        const StepEnd detected = runStep("DetectHandheld", run.bootLoader.failures(), [&] {
            return DetectHandheld(run.bootLoader, run.ui, run.handheld, VersionText, ArticleText);
        });
        outcome.detectResult = detected.result;
        outcome.declinedByUser = outcome.detectResult == kUnrecognisedDeclined;
        // Detection fails with kFailed only when the handheld acknowledged nothing.
        outcome.handheldSilent = outcome.detectResult == kFailed && !run.bootLoader.lineSilent();
        outcome.versionBefore = VersionText;
        outcome.article = ArticleText;
        if (!outcome.declinedByUser) {
            outcome.failure = detected.failure;
            outcome.failurePlace = detected.place;
        }
    }
    if (outcome.stationResult != kOk || outcome.detectResult != kOk) {
        run.ui.reportProgress({RunPhase::Failed});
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
    const StepEnd transferred = runStep("TransferFirmware", run.bootLoader.failures(), [&] {
        Result result = kOk;
        TransferFirmware(run.bootLoader, run.ui, firmwareTransferInput(run), VersionText, ArticleText, result, &report);
        return result;
    });
    outcome.firmwareResult = transferred.result;
    outcome.firmwareConfirmed = report.confirmed;
    outcome.versionAfter = report.versionAfter;
    outcome.firmwareNotChanged = report.notChanged;
    outcome.article = ArticleText;
    outcome.declinedByUser = report.declinedByUser;
    if (!outcome.declinedByUser) {
        outcome.failure = transferred.failure;
        outcome.failurePlace = transferred.place;
    }
    if (outcome.firmwareResult == kOk) {
        outcome.uploadRan = true;
        outcome.dataVerified = run.verifyData;
        const StepEnd uploaded = runStep("UploadData", run.bootLoader.failures(), [&] {
            return UploadData(UploadTarget{run.bootLoader, run.ui, run.programEachRecord, run.verifyData, run.writeAll}, run.package);
        });
        outcome.uploadResult = uploaded.result;
        outcome.failure = uploaded.failure;
        outcome.failurePlace = uploaded.place;
    }
    run.station.leaveUpdateMode();
    run.ui.reportProgress({RunPhase::Finished});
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
    outcome.pagesUnchanged = run.bootLoader.pageCounts().unchanged;
    outcome.pagesVerified = run.bootLoader.pageCounts().verified;
    outcome.lineSilent = run.bootLoader.lineSilent();
    return outcome;
}

} // namespace korvo
