#pragma once

#include "app/main_commands.h"

#include <string>

namespace korvo {

// The last line of a run: "Zusammenfassung: " with the handheld's article,
// its version before and after, the flash pages written and read back, the
// duration and the result with the exit status.
std::string summaryLine(const UpdateButtonOutcome& outcome, double seconds, int exitStatus);

// Why the run failed, in German and without internal names (empty when it
// did not fail); also for a port or interface that did not start and for a
// package refused before the start (naming its file).
std::string failureLine(const UpdateButtonOutcome& outcome);
std::string failureLine(const VerifyButtonOutcome& outcome);

// The last line of --verify-only: "Zusammenfassung: Prüfung, " with the
// handheld's article and version, the blocks found equal and differing, the
// duration and the result with the exit status.
std::string checkSummaryLine(const VerifyButtonOutcome& outcome, double seconds, int exitStatus);

} // namespace korvo
