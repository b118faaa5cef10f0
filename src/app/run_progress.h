#pragma once

#include "commands/boot_loader.h"
#include "package/package_index.h"
#include "platform/clock.h"
#include "platform/user_interface.h"

#include <string>
#include <vector>

namespace korvo {

// Turns the progress events of an update run into its progress: the phase by
// name, the percent of the whole run and the time left. Passes everything
// else on to the user interface it wraps; the status texts are only shown.
//
// The run is measured in bus time: the bytes every request and its answer
// keep LocoNet busy, counted from the package when the run starts
// - the firmware's blocks and pages with their read-back, the texts of each
// language file, the symbols, the assignment, the list, the characters and
// the configuration. The time left is the bus time still to come at the pace
// the run has shown so far on the bus; time in boxes and in the restart wait
// does not count towards that pace.
class RunProgressTracker : public UserInterface {
public:
    RunProgressTracker(UserInterface& shown, const Clock& clock) : shown_(shown), clock_(clock) {}

    // The package runs are planned from and whether the data pages are read
    // back after they are written; both are read when a run starts. The
    // run's page counts are read as it goes: the program and read-back of a
    // page left as it was (it held what the run writes) leave the time still
    // to come, and the pages to come are expected to be left as often.
    void watch(const PackageIndex* package, const bool* dataReadBack = nullptr,
               const BootLoader::PageCounts* pageCounts = nullptr)
    {
        package_ = package;
        dataReadBack_ = dataReadBack;
        pageCounts_ = pageCounts;
    }

    Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon) override;
    void setStatus(const std::string& text) override { shown_.setStatus(text); }
    void reportProgress(const ProgressEvent& event) override;
    void setFunkVersion(const std::string& text) override { shown_.setFunkVersion(text); }
    void setZentraleVersion(const std::string& text) override { shown_.setZentraleVersion(text); }
    void setPortLabel(const std::string& text) override { shown_.setPortLabel(text); }
    void setProgress(const RunProgress& progress) override { shown_.setProgress(progress); }
    void note(const std::string& text) override { shown_.note(text); }
    std::string showFileDialog(const std::string& initialName, const std::string& title, const std::string& extension,
                               const std::string& initialFolder) override
    {
        return shown_.showFileDialog(initialName, title, extension, initialFolder);
    }

    // One stretch of the run with its bus time; a language's stretch knows
    // its text numbers in the order they are written.
    struct Stage {
        enum class Kind { Preparation, Firmware, Restart, Language, Symbols, Assignment, List, Characters, Configuration };
        Kind kind = Kind::Preparation;
        double busSeconds = 0;
        int language = -1;              // Language: its number 0..10
        int ordinal = 0;                // Language: 1.. among the package's languages
        std::vector<int> textNumbers;   // Language: in file order
        int pages = 0;                   // flash pages it programs
        double unchangedPageSeconds = 0; // what one of them left as it was does not take
    };
    // The stages of a run of `package`, in the order the run goes through them.
    static std::vector<Stage> planFor(const PackageIndex& package, bool dataReadBack = false);

private:
    // Where an event puts the run; false for one that says nothing about it.
    bool locate(const ProgressEvent& event);
    void startRun();
    void finishRun(const char* phase);
    void report();

    UserInterface& shown_;
    const Clock& clock_;
    const PackageIndex* package_ = nullptr;
    const bool* dataReadBack_ = nullptr;
    const BootLoader::PageCounts* pageCounts_ = nullptr;
    int lastUnchanged_ = 0;
    double skippedSeconds_ = 0;  // bus time of the programs and read-backs left out

    std::vector<Stage> stages_;
    double totalBusSeconds_ = 0;
    bool running_ = false;
    std::size_t stage_ = 0;
    double fraction_ = 0;        // of the current stage
    std::string phase_;
    int languageCount_ = 0;
    // The pace on the bus: work time and the bus time it covered.
    double lastUpdateAt_ = 0;
    double lastPosition_ = 0;    // bus seconds done at the last status
    bool lastWasBusWork_ = false;
    double boxSeconds_ = 0;      // spent in boxes since the last status
    double measuredSeconds_ = 0;
    double measuredBusSeconds_ = 0;
};

// The progress as a bar shows it: "Firmware schreiben  42 %  noch ca. 2:17".
std::string progressText(const RunProgress& progress);

} // namespace korvo
