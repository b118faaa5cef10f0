/*
 * Sorts a status text into a phase, estimates the time left and builds the line to show. The
 * functions share no state: progressPhaseOf asks statusPercent whether the text is a percentage,
 * and formatProgressLine formats both times through durationText. Elapsed and remaining seconds
 * come from the caller, so no clock is read here.
 */
#include "cli/progress_line.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace korvo {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

int statusPercent(const std::string& status)
{
    // One to three digits before the sign; the bound also keeps value from overflowing.
    if (status.size() < 2 || status.size() > 4 || status.back() != '%')
        return -1;
    int value = 0;
    for (std::size_t i = 0; i + 1 < status.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(status[i])))
            return -1;
        value = value * 10 + (status[i] - '0');
    }
    return value <= 100 ? value : -1;
}

ProgressPhase progressPhaseOf(const std::string& status)
{
    if (statusPercent(status) >= 0)
        return ProgressPhase::Firmware;
    for (const char* prefix : {"Sprache:", "Mag.Sym.:", "SymZuord:", "Weichenliste", "neue Konfiguration"}) {
        if (startsWith(status, prefix))
            return ProgressPhase::Data;
    }
    return ProgressPhase::None;
}

double remainingSecondsFor(int percent, double elapsedSeconds)
{
    if (percent <= 0 || elapsedSeconds < 0)
        return -1.0;
    if (percent >= 100)
        return 0.0;
    // Assumes an even pace: 42 % after 31 s gives 31 * 58 / 42 = 42.8 s, shown as 0:43.
    return elapsedSeconds * (100 - percent) / percent;
}

std::string durationText(double seconds)
{
    // Rounded before it is split, so 59.6 s reads 1:00 and not 0:60; negative values and NaN
    // become 0.
    const long total = seconds > 0 ? std::lround(seconds) : 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string formatProgressLine(ProgressPhase phase, const std::string& status, double elapsedSeconds,
                               double remainingSeconds)
{
    std::string line = phase == ProgressPhase::Firmware ? "Firmware: " : phase == ProgressPhase::Data ? "Daten: " : "";
    line += status + "  vergangen " + durationText(elapsedSeconds);
    if (remainingSeconds >= 0)
        line += "  Rest ca. " + durationText(remainingSeconds);
    return line;
}

} // namespace korvo
