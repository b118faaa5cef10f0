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

// Where an update run is, as its flows report it while they work. The
// status line's texts are for people to read; a bar or a progress line goes
// by these.
enum class RunPhase {
    Start,              // a run begins: the port is opened for it
    StationUpdateMode,  // the command station is switched into its update mode
    Detection,          // the handheld's version is read
    Firmware,           // firmware block `done` of `total` is written
    Restart,            // the handheld restarts; done == total once its new version is confirmed
    Language,           // text `done` of `total` of the language numbered `position`
    Symbols,            // turnout symbol `done` of `total`
    Assignment,         // block `done` of `total` of the symbol assignment
    List,               // the turnout list
    Configuration,      // the configuration record
    Finished,           // the run went through to its end
    Failed,             // the run stopped at a failure
};
struct ProgressEvent {
    RunPhase phase = RunPhase::Start;
    int position = -1;  // which one of the phase's kind (a language's number); -1 for none
    int done = 0;       // steps of the phase done
    int total = 0;      // steps of the phase; 0 when the phase is not counted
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
    // A flow's step forward in an update run (the progress tracker turns
    // these into setProgress); everyone else ignores it.
    virtual void reportProgress(const ProgressEvent& event) { (void)event; }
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
