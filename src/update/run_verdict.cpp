#include "update/run_verdict.h"

#include "update/run_failure_text.h"

namespace korvo {

namespace {

// "1.0" of "1.0 vom: 1.2.2020"; "?" when the handheld gave none.
std::string versionPart(const std::string& versionText)
{
    const std::string version = versionText.substr(0, versionText.find(" vom"));
    return version.find_first_not_of(" ?") == std::string::npos ? "?" : version;
}

bool failedStep(Result result)
{
    return result != kOk && result != kDeclined && result != kStopped;
}

bool handheldFellSilent(const RunOutcome& run)
{
    return run.handheldSilent || run.detectResult == kHandheldGone || run.firmwareResult == kHandheldGone ||
           run.uploadResult == kHandheldGone;
}

bool restartNotConfirmed(const RunOutcome& run)
{
    return run.reachedEnd && run.firmwareResult == kOk && !run.firmwareConfirmed &&
           run.firmwareNotChanged == FirmwareNotChanged::No;
}

// What the user can do about the failure the run ended with; `again` is how
// the run is started anew ("das Update noch einmal starten").
std::string failureAdvice(const RunOutcome& run, const std::string& again)
{
    if (run.lineSilent)
        return "Bitte Port, Interface-Typ, Strom und die Verbindung zu LocoNet prüfen und " + again;
    if (run.packageResult != kOk)
        return "Bitte das Updatefile vervollständigen oder ein anderes wählen";
    if (failedStep(run.stationResult))
        return "Bitte die Zentrale und ihre Verbindung zu LocoNet prüfen und " + again;
    if (handheldFellSilent(run))
        return "Bitte das LocoNet-Kabel des Handreglers prüfen und " + again;
    if (failedStep(run.detectResult) || run.firmwareNotChanged == FirmwareNotChanged::NotRecognised)
        return "Bitte den Handregler aus- und wieder anstecken und " + again;
    if (run.firmwareResult == kDeclined)
        return "Bitte diesen Handregler mit dem Programm seines Herstellers aktualisieren";
    if (run.firmwareResult == kBadFirmwareFile)
        return "Bitte ein vollständiges Updatefile wählen";
    if (run.firmwareResult == kWrongVersion)
        return "Bitte " + again + "; bleibt es dabei, passt das Updatefile nicht zu diesem Handregler";
    if (failedStep(run.firmwareResult))
        return "Bitte " + again + ": der Handregler wartet in seinem Bootloader, bis die Firmware vollständig ist";
    return "Bitte " + again;
}

// What failed, in one sentence without its full stop, with the place it failed at.
std::string failureWhat(const RunOutcome& run)
{
    std::string what = runFailureText(run);
    if (what.empty()) {
        if (run.firmwareNotChanged == FirmwareNotChanged::NotRecognised)
            what = "Der Handregler wurde nicht erkannt, seine Firmware wurde nicht geschrieben.";
        else if (restartNotConfirmed(run))
            what = "Der Handregler hat sich nach dem Neustart nicht gemeldet, seine neue Firmware ist nicht bestätigt.";
        else
            what = "Das Update wurde nicht vollständig ausgeführt.";
    }
    if (what.back() == '.')
        what.pop_back();
    if (!run.failurePlace.empty())
        what += " (bei " + run.failurePlace + ")";
    return what;
}

std::string pagesText(const RunOutcome& run)
{
    return std::to_string(run.pagesWritten) + " Seiten geschrieben, " + std::to_string(run.pagesUnchanged) +
           " unverändert";
}

} // namespace

bool runSucceeded(const RunOutcome& run)
{
    if (run.stopped || run.declinedByUser)
        return false;
    const bool firmwareDone = run.firmwareConfirmed || run.firmwareNotChanged == FirmwareNotChanged::OtherArticle ||
                              run.firmwareNotChanged == FirmwareNotChanged::NoFileForHandheld;
    return run.reachedEnd && run.packageResult == kOk && run.stationResult == kOk && run.detectResult == kOk &&
           run.firmwareResult == kOk && firmwareDone && run.uploadRan && run.uploadResult == kOk;
}

std::string runVerdict(const RunOutcome& run)
{
    if (run.stopped)
        return {};
    if (run.declinedByUser)
        return std::string(kVerdictDeclined) + "mit Nein beantwortet, es wurde nichts geschrieben.";
    if (!runSucceeded(run))
        return std::string(kVerdictFailed) + failureWhat(run) + ". " +
               failureAdvice(run, "das Update noch einmal starten") + ".";
    const std::string before = versionPart(run.versionBefore);
    const std::string firmware = run.firmwareConfirmed ? "Firmware " + before + " \u2192 " + run.versionAfter
                                                       : "Firmware " + before + " unverändert";
    const std::string data = run.dataVerified ? "Daten geprüft" : "Daten geschrieben";
    return std::string(kVerdictSucceeded) + firmware + ", " + data + " (" + pagesText(run) + ").";
}

void ShowRunVerdict(UserInterface& ui, const RunOutcome& run)
{
    const std::string verdict = runVerdict(run);
    if (verdict.empty())
        return;
    ui.messageBox(verdict, kVerdictTitle, Buttons::Ok, runSucceeded(run) ? Icon::Information : Icon::Critical);
}

std::string checkVerdict(const VerifyOutcome& check)
{
    const RunOutcome& entry = check.entry;
    if (entry.stopped)
        return {};
    if (entry.declinedByUser)
        return "Prüfung abgebrochen: mit Nein beantwortet.";
    const bool entered = entry.packageResult == kOk && entry.stationResult == kOk && entry.detectResult == kOk;
    if (!entered || check.handheldGone) {
        RunOutcome failed = entry;
        failed.handheldSilent = failed.handheldSilent || check.handheldGone;
        return "Prüfung fehlgeschlagen: " + failureWhat(failed) + ". " +
               failureAdvice(failed, "die Prüfung noch einmal starten") + ".";
    }
    if (check.allEqual)
        return "Prüfung erfolgreich: der Handregler gleicht dem Updatefile (" + std::to_string(check.blocksEqual) +
               (check.blocksEqual == 1 ? " Block" : " Blöcke") + " gleich).";
    return "Prüfung beendet: " + std::to_string(check.blocksDiffering) + " von " +
           std::to_string(check.blocksEqual + check.blocksDiffering) +
           " Blöcken weichen ab oder sind nicht lesbar; ein Update schreibt sie neu.";
}

} // namespace korvo
