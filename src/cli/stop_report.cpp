/*
 * Builds the closing text of a run that a signal ended: the signal's name with the failure text,
 * if there is one, then advice chosen by which step's result is kStopped.
 */
#include "cli/stop_report.h"

namespace korvo {

std::string stoppedRunText(const RunOutcome& run, const char* signalName)
{
    std::string text = std::string("Angehalten durch ") + signalName;
    text += run.failure.empty() ? std::string(".") : ": " + run.failure;
    text += "\n";
    // Tested before the upload: if both results were kStopped, the firmware advice would win.
    if (run.firmwareResult == kStopped) {
        text += "Die Firmware-Übertragung ist unvollständig; der Handregler bleibt in seinem Bootloader.\n"
                "Ein neuer Aufruf von korvoupd-cli überträgt die Firmware und schließt das Update ab.\n";
    } else if (run.uploadResult == kStopped) {
        text += "Die Daten des Pakets sind unvollständig geladen.\n"
                "Ein neuer Aufruf von korvoupd-cli schließt das Update ab.\n";
    } else {
        text += "Am Handregler wurde nichts geändert; ein neuer Aufruf von korvoupd-cli führt das Update aus.\n";
    }
    return text;
}

} // namespace korvo
