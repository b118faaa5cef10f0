#pragma once

#include <string>

namespace korvo {

// YesNo answers Yes to Return; YesNoDefaultNo answers No, for a question
// where one Return too many must do no harm.
enum class Buttons { Ok, YesNo, YesNoDefaultNo };
enum class Icon { None, Critical, Information };
enum class Answer { Ok, Yes, No };

// How far an update run has come, for a progress bar or line.
struct RunProgress {
    std::string phase;          // "Firmware schreiben", "Daten: Sprache Deutsch 3/11", ...
    int percent = 0;            // of the whole run, 0..100
    double secondsLeft = -1.0;  // negative while it cannot be estimated
    bool running = false;       // false once the run has ended (the bar keeps its last value)
};

// What the core shows the user. Prompts use character 13 as line break, as
// the system's texts are written; front ends translate it for their display.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    virtual Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons,
                              Icon icon) = 0;
    // The one-line status label `UpDLbl`.
    virtual void setStatus(const std::string& text) = 0;
    virtual void setFunkVersion(const std::string& text) = 0;
    virtual void setZentraleVersion(const std::string& text) = 0;
    virtual void setPortLabel(const std::string& text) = 0;
    // The progress of an update run; front ends without a bar ignore it.
    virtual void setProgress(const RunProgress& progress) { (void)progress; }
    // A remark for support about how the run goes (the log, a verbose
    // terminal); no box, no status. Front ends without such a place ignore it.
    virtual void note(const std::string& text) { (void)text; }
    // The modal file-open dialog: returns the chosen file's full path, or
    // `initialName` when the user cancels. `extension` filters ("KUP").
    virtual std::string showFileDialog(const std::string& initialName, const std::string& title,
                                       const std::string& extension, const std::string& initialFolder)
    {
        (void)title;
        (void)extension;
        (void)initialFolder;
        return initialName;
    }
};

} // namespace korvo
