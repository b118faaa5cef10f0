/*
 * Chooses one closing sentence for a run by testing its outcome in a fixed order, where the first
 * match wins. The order follows the run, from package through station and handheld to firmware and
 * data, after the cases that override any step.
 */
#include "update/run_failure_text.h"

namespace korvo {

namespace {

// `what` is the beginning of the sentence and has no full stop. A wrong version or a bad firmware
// file gets a sentence of its own that ignores `what`.
std::string flashFailure(const char* what, Result result)
{
    switch (result) {
    case kFailed: return std::string(what) + ": der Handregler hat nicht wie erwartet geantwortet.";
    case kPageNotVerified: return std::string(what) + ": eine Flash-Seite ließ sich nicht fehlerfrei schreiben.";
    case kWrongVersion: return "Nach dem Update meldet der Handregler eine andere Version als die Firmware-Datei.";
    case kBadFirmwareFile: return "Die Firmware-Datei ist nicht in Ordnung oder passt nicht zum Handregler.";
    case kBadDataFile: return std::string(what) + ": eine Datei des Updatefiles fehlt oder ist unvollständig.";
    case kConfigurationNotVerified:
        return std::string(what) + ": die Konfiguration ließ sich nicht zuverlässig lesen oder zurücklesen.";
    default: return std::string(what) + ".";
    }
}

bool failedStep(Result result) { return result != kOk && result != kDeclined && result != kStopped; }

} // namespace

std::string runFailureText(const RunOutcome& run)
{
    if (run.stopped || run.declinedByUser)
        return {};
    // This stands before the station and handheld tests, as a silent line would otherwise be
    // blamed on one of them.
    if (run.lineSilent)
        return "Das Interface gibt keine Meldung auf LocoNet wieder.";
    if (run.packageResult != kOk)
        return "Eine Datei des Updatefiles fehlt oder ist unvollständig; es wurde nichts geschrieben.";
    if (failedStep(run.stationResult))
        return "Die Zentrale hat den Update-Modus nicht bestätigt.";
    // A silent handheld also leaves detectResult at kFailed, so this must come before the more
    // general sentence below.
    if (run.handheldSilent)
        return "Der Handregler antwortet nicht.";
    if (failedStep(run.detectResult))
        return "Der Handregler konnte nicht erkannt werden.";
    // The user's own refusal has already returned above, so kDeclined here means the program
    // turned the handheld down. failedStep does not count it, hence the separate test.
    if (run.firmwareResult == kDeclined)
        return "Dieser Handregler wird mit diesem Programm nicht aktualisiert.";
    if (failedStep(run.firmwareResult))
        return flashFailure("Die Firmware wurde nicht vollständig übertragen", run.firmwareResult);
    if (failedStep(run.uploadResult))
        return flashFailure("Die Daten wurden nicht vollständig geladen", run.uploadResult);
    return {};
}

} // namespace korvo
