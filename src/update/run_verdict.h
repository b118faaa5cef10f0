#pragma once

#include "update/update_run.h"
#include "update/verify_run.h"

#include <string>

namespace korvo {

// How every run ends for the user: one line that says whether it worked and,
// after a failure, what failed, where, and what to do.
inline constexpr const char* kVerdictSucceeded = "Update erfolgreich: ";
inline constexpr const char* kVerdictFailed = "Update fehlgeschlagen: ";
inline constexpr const char* kVerdictDeclined = "Update abgebrochen: ";
inline constexpr const char* kVerdictTitle = "Update";

// True when the run reached its end with every step giving 0: the firmware
// confirmed, or left alone because the handheld does not take it this way or
// the package has none for it; and the data upload succeeded.
bool runSucceeded(const RunOutcome& run);

// "Update erfolgreich: Firmware 1.2 → 1.5, Daten geprüft (N Seiten
// geschrieben, M unverändert)." ("Firmware 1.5 unverändert" when it was not
// written), "Update fehlgeschlagen: <what, where>. <what to do>." or, after a
// No, "Update abgebrochen: ...". Empty for a run a stop ended: its own lines
// say where it stopped.
std::string runVerdict(const RunOutcome& run);

// The verdict as a box (information after a success, critical otherwise);
// nothing for a stopped run.
void ShowRunVerdict(UserInterface& ui, const RunOutcome& run);

// The same for a check ("Prüfen"): "Prüfung erfolgreich: ...", "Prüfung
// beendet: ..." when blocks differ, "Prüfung fehlgeschlagen: ..." when it
// could not check. Empty for a stopped check.
std::string checkVerdict(const VerifyOutcome& check);

} // namespace korvo
