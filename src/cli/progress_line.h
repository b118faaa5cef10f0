#pragma once

#include <string>

namespace korvo {

// The two long phases of a run that the terminal shows as one updating line.
enum class ProgressPhase { None, Firmware, Data };

// Which phase a status text belongs to: "42%" is the firmware transfer, the
// block texts of the data upload ("Sprache:3 Txt:128", "Mag.Sym.:7", ...) the data.
ProgressPhase progressPhaseOf(const std::string& status);

// The percentage of a firmware status "N%" (0..100), or -1 for any other text.
int statusPercent(const std::string& status);

// Seconds still to go when `percent` of the work took `elapsedSeconds`;
// negative when nothing can be said yet (0 %).
double remainingSecondsFor(int percent, double elapsedSeconds);

// "m:ss", or "h:mm:ss" from an hour on.
std::string durationText(double seconds);

// The line itself, e.g. "Firmware: 42%  vergangen 0:31  Rest ca. 0:43". The
// remaining time is left out when it is negative (not known).
std::string formatProgressLine(ProgressPhase phase, const std::string& status, double elapsedSeconds,
                               double remainingSeconds);

} // namespace korvo
