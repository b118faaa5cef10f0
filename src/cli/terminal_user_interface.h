#pragma once

#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "platform/clock.h"
#include "platform/user_interface.h"

#include <iosfwd>
#include <map>
#include <string>

namespace korvo {

// Message boxes and the status line on a terminal. Every box is printed with
// its title and prompt on the error stream, the status lines and versions on
// the output stream; questions are answered from the input stream (j, ja,
// y, yes = Yes; anything else or end of input = No) or, with autoYes, at once.
// With autoYes a question that comes again (whether to wait on for the
// handheld) is answered Yes at most kAutoYesRepeats times, then No, so that
// an unattended run ends. Quiet leaves out the status lines, the versions,
// the boxes that only inform and the questions --yes answers.
class TerminalUserInterface : public UserInterface {
public:
    static constexpr int kAutoYesRepeats = 3;

    TerminalUserInterface(std::ostream& out, std::ostream& err, std::istream& in, bool autoYes,
                          Verbosity verbosity = Verbosity::Normal);

    // For a terminal: the firmware transfer and the data upload show one
    // line that is drawn over (phase, percent or block, elapsed and remaining
    // time on `clock`) instead of a line per change.
    void showProgressLine(const Clock& clock);

    Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon) override;
    // Prints each change as a line; repeated percentages and the moving
    // waiting picture are left out.
    void setStatus(const std::string& text) override;
    void setFunkVersion(const std::string& text) override;
    void setZentraleVersion(const std::string& text) override;
    void setPortLabel(const std::string&) override {}
    // The run's time left: the data phase shows it (its status texts tell no percentage).
    void setProgress(const RunProgress& progress) override { runSecondsLeft_ = progress.running ? progress.secondsLeft : -1; }
    // Printed on the error stream with --verbose only.
    void note(const std::string& text) override;

private:
    bool drawProgress(const std::string& status);
    // Ends an open progress line so that the next output starts on a line of its own.
    void endProgressLine();

    std::ostream& out_;
    std::ostream& err_;
    std::istream& in_;
    bool autoYes_;
    bool quiet_;
    bool verbose_;
    std::string lastStatus_;
    std::map<std::string, int> autoYesCount_;
    const Clock* progressClock_ = nullptr;
    ProgressPhase progressPhase_ = ProgressPhase::None;
    double phaseStart_ = 0.0;
    bool progressLineOpen_ = false;
    double runSecondsLeft_ = -1.0;
};

// Whether a box is the warning before the handheld's restart.
bool isRestartWarning(const std::string& prompt);
// Whether a status text is the moving waiting picture ("##" between blanks).
bool isWaitingPicture(const std::string& text);
// Whether an answer line means Yes.
bool meansYes(const std::string& line);

} // namespace korvo
