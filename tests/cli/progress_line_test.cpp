/*
 * Checks how status texts become a progress line with elapsed and remaining time. The first two
 * tests take the parts singly: sorting a status into a phase, formatting, and estimating the rest
 * from a percentage. The last one sends a sequence of statuses through TerminalUserInterface on a
 * virtual clock and compares the output byte for byte.
 */
#include "cli/progress_line.h"
#include "cli/terminal_user_interface.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvo::test {
namespace {

TEST(ProgressLine, PhaseOfAStatus)
{
    // A percentage counts only with digits alone before the sign and a value from 0 to 100.
    const std::pair<const char*, ProgressPhase> cases[] = {
        {"0%", ProgressPhase::Firmware},           {"100%", ProgressPhase::Firmware},
        {"101%", ProgressPhase::None},             {"%", ProgressPhase::None},
        {"4x%", ProgressPhase::None},              {"Firmware ok!", ProgressPhase::None},
        {"Sprache:3 Txt:128", ProgressPhase::Data}, {"Mag.Sym.:7", ProgressPhase::Data},
        {"SymZuord:3", ProgressPhase::Data},       {"Weichenliste", ProgressPhase::Data},
        {"neue Konfiguration", ProgressPhase::Data}, {"Update beendet", ProgressPhase::None},
    };
    for (const auto& [status, phase] : cases)
        EXPECT_EQ(progressPhaseOf(status), phase) << status;
}

TEST(ProgressLine, Formatting)
{
    struct Case {
        ProgressPhase phase;
        const char* status;
        double elapsed;
        double remaining;
        const char* line;
    };
    // Times are rounded to whole seconds before they are split: 59.6 becomes 1:00, and 3725
    // becomes 1:02:05. A negative rest means unknown and is left out, while 0 is shown.
    const Case cases[] = {
        {ProgressPhase::Firmware, "42%", 31, 42.8, "Firmware: 42%  vergangen 0:31  Rest ca. 0:43"},
        {ProgressPhase::Firmware, "0%", 0.2, -1, "Firmware: 0%  vergangen 0:00"},
        {ProgressPhase::Data, "Sprache:3 Txt:128", 65, -1, "Daten: Sprache:3 Txt:128  vergangen 1:05"},
        {ProgressPhase::Data, "Mag.Sym.:7", 3725, 0, "Daten: Mag.Sym.:7  vergangen 1:02:05  Rest ca. 0:00"},
        {ProgressPhase::Firmware, "99%", 59.6, 0.6, "Firmware: 99%  vergangen 1:00  Rest ca. 0:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatProgressLine(c.phase, c.status, c.elapsed, c.remaining), c.line) << c.status;

    // The rest is the elapsed time multiplied by the open share over the finished one: 25% after
    // 10 s gives 10 * 75 / 25 = 30. At 0% there is no estimate, so the result is negative.
    EXPECT_LT(remainingSecondsFor(0, 10), 0);
    EXPECT_DOUBLE_EQ(remainingSecondsFor(25, 10), 30);
    EXPECT_DOUBLE_EQ(remainingSecondsFor(50, 30), 30);
    EXPECT_DOUBLE_EQ(remainingSecondsFor(100, 30), 0);
    EXPECT_EQ(statusPercent("7%"), 7);
    EXPECT_EQ(statusPercent("Txt:7%"), -1);
}

TEST(ProgressLine, TerminalDrawsOverOneLineAndEndsItBeforeOtherOutput)
{
    VirtualClock clock;
    std::ostringstream out;
    std::istringstream in;
    TerminalUserInterface ui(out, out, in, true);
    // Without this call percentages come out as ordinary status lines.
    ui.showProgressLine(clock);
    ui.setStatus("Start");
    ui.setStatus("0%");
    clock.advanceTo(10);
    ui.setStatus("50%");
    // The animation row leaves no trace, not even a line break; the open line is ended only by
    // "Firmware ok!".
    ui.setStatus("##        ");
    ui.setStatus("Firmware ok!");
    ui.setStatus("Sprache:0 Txt:0");
    clock.advanceTo(15);
    // The data phase takes its time left from the run's progress.
    ui.setProgress(RunProgress{"Daten: Sprache Deutsch 1/1", 80, 83.0, true});
    // The data phase began at 10 s, so 0:05 have passed at 15 s, and the 83 s handed over above
    // appear as 1:23.
    ui.setStatus("Sprache:0 Txt:16");
    ui.messageBox("Frage?", "T", Buttons::Ok, Icon::None);
    EXPECT_EQ(out.str(), "Status: Start\n"
                         "\rFirmware: 0%  vergangen 0:00\x1b[K"
                         "\rFirmware: 50%  vergangen 0:10  Rest ca. 0:10\x1b[K\n"
                         "Status: Firmware ok!\n"
                         "\rDaten: Sprache:0 Txt:0  vergangen 0:00\x1b[K"
                         "\rDaten: Sprache:0 Txt:16  vergangen 0:05  Rest ca. 1:23\x1b[K\n"
                         "\n== T ==\nFrage?\n[OK]\n");
}

} // namespace
} // namespace korvo::test
