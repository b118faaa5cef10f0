/*
 * Turns results, failures and flash addresses into short texts and passes noted failures on. A
 * failure takes the place that is current when it is noted, goes to the living watches and then to
 * the observer; its text is put together only when asked for.
 */
#include "commands/result.h"

namespace korvo {

std::string resultText(Result result)
{
    switch (result) {
    case kOk: return "in Ordnung";
    case kFailed: return "fehlgeschlagen";
    case kWrongVersion: return "andere Version nach dem Neustart";
    case kUnrecognisedDeclined: return "Handregler nicht erkannt, Update abgelehnt";
    case kBadFirmwareFile: return "Firmware-Datei nicht in Ordnung";
    case kStopped: return "angehalten, nicht gesendet";
    case kHandheldGone: return "der Handregler antwortet nicht mehr";
    case kBadDataFile: return "Datendatei nicht in Ordnung";
    case kConfigurationNotVerified: return "Konfiguration nicht bestätigt";
    case kPageNotVerified: return "Seite nicht bestätigt";
    case kDeclined: return "abgelehnt";
    }
    // Reached only by a value without a case above: 5 gives "Ergebnis 5".
    return "Ergebnis " + std::to_string(resultNumber(result));
}

namespace {

// The device layer notes its failures in a few fixed words; the user reads
// them in German.
std::string germanWhat(const std::string& what)
{
    if (what == "Timeout")
        return "keine Antwort";
    if (what == "no echo since the port was opened")
        return "kein Echo, seit der Port offen ist";
    if (what == "no acknowledgement")
        return "keine Bestätigung";
    // Wording not listed above goes through unchanged.
    return what;
}

} // namespace

std::string CommandFailure::text() const
{
    // With no place the leading ": " goes too: "write_to_spibuf: keine Antwort" for a "Timeout".
    return (place.empty() ? "" : place + ": ") + command + ": " + germanWhat(what);
}

void CommandFailures::commandFailed(const std::string& command, const std::string& what)
{
    // The place is copied, so the failure keeps it after the Place object ends.
    const CommandFailure failure{place_, command, what};
    for (Watch* watch : watches_)
        watch->last_ = failure;
    if (observer_)
        observer_(failure);
}

std::string flashAddressText(int address)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Six digits from bits 23..0, leading zeros kept: 0xF8000 gives "0x0F8000".
    for (int shift = 20; shift >= 0; shift -= 4)
        text += digits[(address >> shift) & 0xF];
    return "0x" + text;
}

} // namespace korvo
