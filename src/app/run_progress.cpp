#include "app/run_progress.h"

#include "package/package_path.h"
#include "update/run_verdict.h"
#include "upload/data_blocks.h"
#include "upload/language_file.h"
#include "upload/symbol_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace korvo {

namespace {

using Kind = RunProgressTracker::Stage::Kind;

// LocoNet carries 16,660 bit/s, ten bits a byte, and leaves a gap of about
// 1.2 ms before each message. A request is a 31-byte message; the device
// answers with a 4-byte acknowledgement or a 31-byte data reply.
constexpr double kSecondsPerByte = 0.0006;
constexpr double kGapSeconds = 0.0012;
constexpr int kRequestBytes = 31;
constexpr double requestSeconds(int answerBytes)
{
    return (kRequestBytes + answerBytes) * kSecondsPerByte + 2 * kGapSeconds;
}
constexpr double kAcknowledged = requestSeconds(4);
constexpr double kRead = requestSeconds(31);

// The flash chip's compare of a page with its buffer: the compare, the
// status read and its answer.
constexpr double kCompareSeconds = 2 * kAcknowledged + kRead;
// The firmware's last page keeps bytes of its own: copied first, compared
// after the copy and after its program; before the first page the status
// is read and page 0 compared.
constexpr double kFirmwareCompareSeconds = kAcknowledged + kRead + kCompareSeconds + kAcknowledged + 2 * kCompareSeconds;
// The firmware: four buffer writes a block; a program and, for every block
// of the page, a flash read and four buffer reads a page. 62 pages of 8
// blocks, the last page holds block 496 alone.
constexpr int kFirmwareBlocks = 497;
constexpr int kFirmwarePages = 63;
constexpr double kFirmwareSeconds = kFirmwareBlocks * 4 * kAcknowledged + kFirmwarePages * kAcknowledged +
                                   kFirmwareBlocks * (kAcknowledged + 4 * kRead) + kFirmwareCompareSeconds;
// The configuration record read before the restart; after it an
// acknowledgement, the version request and the closing acknowledgement.
constexpr double kRestartSeconds = kAcknowledged + 7 * kRead + 2 * kAcknowledged + kRead;
// The command station's version, the handheld's version and two of its texts.
constexpr double kPreparationSeconds = kRead + kRead + 2 * (kAcknowledged + 2 * kRead);
// A text: two buffer writes; a page: programmed, and one that keeps
// records of its own copied into the buffer first.
constexpr double kTextSeconds = 2 * kAcknowledged;
constexpr double kTextPageSeconds = kAcknowledged;
constexpr double kTextPageCopySeconds = kAcknowledged;
constexpr int kTextsPerPage = 16;
// A symbol: two halves of two buffer writes; eight symbols a page.
constexpr double kSymbolsSeconds = kSymbolCount * 4 * kAcknowledged + kSymbolCount / 8 * kAcknowledged;
// Five pages of eight blocks of five buffer writes, each page programmed.
constexpr int kAssignmentBlocks = kAssignmentPages * 8;
constexpr double kAssignmentSeconds = kAssignmentBlocks * 5 * kAcknowledged + kAssignmentPages * kAcknowledged;
// The list: the page copied, fourteen buffer writes, programmed.
constexpr double kListSeconds = 16 * kAcknowledged;
// A character: its page copied, one buffer write, programmed.
constexpr double kCharacterSeconds = 3 * kAcknowledged;
// Three reads of the record, the record written (copy, seven writes,
// program) and read back.
constexpr double kConfigurationSeconds = 4 * (kAcknowledged + 7 * kRead) + 9 * kAcknowledged;

// Reading back 64 written bytes: a flash read into the buffer, then the
// buffer fetched 20 bytes at a time.
constexpr double kReadBackBlockSeconds = kAcknowledged + 4 * kRead;
double readBackSeconds(int blocks, bool dataReadBack) { return dataReadBack ? blocks * kReadBackBlockSeconds : 0; }
// A data block is compared once before its first page; a page that keeps
// bytes of its own also after its copy and after its program.
double compareSeconds(int pagesKeepingBytes, bool dataReadBack)
{
    return dataReadBack ? (1 + 2 * pagesKeepingBytes) * kCompareSeconds : 0;
}
// What a page left as it was does not take: its program and the read-back
// of `blocks` blocks.
double unchangedPageSeconds(double blocks, bool dataReadBack)
{
    return kAcknowledged + readBackSeconds(1, dataReadBack) * blocks;
}

// The run has to have worked on the bus this long before its pace says anything.
constexpr double kMinMeasuredSeconds = 5.0;

RunProgressTracker::Stage stage(Kind kind, double busSeconds, int pages = 0, double unchangedPage = 0)
{
    RunProgressTracker::Stage result;
    result.kind = kind;
    result.busSeconds = busSeconds;
    result.pages = pages;
    result.unchangedPageSeconds = unchangedPage;
    return result;
}

// What the bar says once a run has ended.
constexpr const char* kFinishedPhase = "fertig";
constexpr const char* kAbortedPhase = "abgebrochen";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool busWork(Kind kind) { return kind != Kind::Preparation && kind != Kind::Restart; }

// The text numbers of a language file in the order the upload writes them;
// empty when the file cannot be read (its box comes from the upload).
std::vector<int> textNumbersOf(const std::string& path)
{
    class Silent : public UserInterface {
    public:
        Answer messageBox(const std::string&, const std::string&, Buttons, Icon) override { return Answer::Ok; }
        void setStatus(const std::string&) override {}
        void setFunkVersion(const std::string&) override {}
        void setZentraleVersion(const std::string&) override {}
        void setPortLabel(const std::string&) override {}
    } silent;
    LanguageFile file;
    std::vector<int> numbers;
    if (ReadLanguageFile(silent, path, file)) {
        for (const auto& text : file.texts)
            numbers.push_back(text.number);
    }
    return numbers;
}

} // namespace

std::vector<RunProgressTracker::Stage> RunProgressTracker::planFor(const PackageIndex& package, bool dataReadBack)
{
    std::vector<Stage> stages;
    stages.push_back(stage(Kind::Preparation, kPreparationSeconds));
    if (!package.FunkFile.empty() || !package.ZentraleFile.empty()) {
        stages.push_back(stage(Kind::Firmware, kFirmwareSeconds, kFirmwarePages,
                               unchangedPageSeconds(static_cast<double>(kLastFirmwareBlock + 1) / kFirmwarePages, true)));
        stages.push_back(stage(Kind::Restart, kRestartSeconds));
    }
    int ordinal = 0;
    for (int language = 0; language < kLanguageCount; ++language) {
        const std::string& name = package.languageFile(language);
        if (name.empty())
            continue;
        Stage texts = stage(Kind::Language, 0);
        texts.language = language;
        texts.ordinal = ++ordinal;
        texts.textNumbers = textNumbersOf(packageFile(package.PackageFolder, name).path);
        std::map<int, std::set<int>> pages;
        for (const int number : texts.textNumbers)
            pages[number / kTextsPerPage].insert(number % kTextsPerPage);
        int keepingBytes = 0;
        for (const auto& [page, records] : pages)
            keepingBytes += static_cast<int>(records.size()) < kTextsPerPage ? 1 : 0;
        // Two 32-byte records fill a block of the read-back.
        const int readBackBlocks = static_cast<int>(texts.textNumbers.size() + 1) / 2;
        texts.busSeconds = static_cast<double>(texts.textNumbers.size()) * kTextSeconds +
                           static_cast<double>(pages.size()) * kTextPageSeconds + keepingBytes * kTextPageCopySeconds +
                           readBackSeconds(readBackBlocks, dataReadBack) + compareSeconds(keepingBytes, dataReadBack);
        texts.pages = static_cast<int>(pages.size());
        if (!pages.empty())
            texts.unchangedPageSeconds =
                unchangedPageSeconds(static_cast<double>(readBackBlocks) / static_cast<double>(pages.size()), dataReadBack);
        stages.push_back(texts);
    }
    if (!package.WeichensymboleFile.empty())
        stages.push_back(stage(Kind::Symbols,
                               kSymbolsSeconds + readBackSeconds(kSymbolCount, dataReadBack) +
                                   compareSeconds(0, dataReadBack),
                               kSymbolCount / 8, unchangedPageSeconds(kBlocksPerPage, dataReadBack)));
    if (!package.WeichenzuordnungFile.empty())
        stages.push_back(stage(Kind::Assignment,
                               kAssignmentSeconds + readBackSeconds(kAssignmentBlocks, dataReadBack) +
                                   compareSeconds(0, dataReadBack),
                               kAssignmentPages, unchangedPageSeconds(kBlocksPerPage, dataReadBack)));
    if (!package.WeichenlisteFile.empty())
        // Bytes 8..263 of the page: five blocks.
        stages.push_back(stage(Kind::List, kListSeconds + readBackSeconds(5, dataReadBack) + compareSeconds(1, dataReadBack),
                               1, unchangedPageSeconds(5, dataReadBack)));
    if (package.ZeichenCount() > 0)
        stages.push_back(stage(Kind::Characters, package.ZeichenCount() * kCharacterSeconds +
                                                     readBackSeconds(package.ZeichenCount(), dataReadBack) +
                                                     compareSeconds(package.ZeichenCount(), dataReadBack),
                               package.ZeichenCount(), unchangedPageSeconds(1, dataReadBack)));
    // The record's page: copied, written and programmed, read back.
    stages.push_back(stage(Kind::Configuration, kConfigurationSeconds + 2 * kCompareSeconds, 1,
                           10 * kAcknowledged + 7 * kRead));
    return stages;
}

Answer RunProgressTracker::messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon)
{
    // A run that came to its last stage and then failed there: the verdict
    // tells, before the bar keeps "fertig" behind it.
    if (!running_ && phase_ == kFinishedPhase &&
        (startsWith(prompt, kVerdictFailed) || startsWith(prompt, kVerdictDeclined)))
        finishRun(kAbortedPhase);
    const double shownAt = clock_.seconds();
    const Answer answer = shown_.messageBox(prompt, title, buttons, icon);
    // A box waits for the user, not for the bus.
    boxSeconds_ += clock_.seconds() - shownAt;
    return answer;
}

void RunProgressTracker::reportProgress(const ProgressEvent& event)
{
    switch (event.phase) {
    case RunPhase::Start:
        startRun();
        report();
        break;
    case RunPhase::Finished:
        // After the configuration the run is complete; a run that ended
        // earlier (declined, failed) keeps its percent.
        if (!running_)
            break;
        if (!stages_.empty() && stage_ == stages_.size() - 1) {
            fraction_ = 1.0;
            finishRun(kFinishedPhase);
        } else {
            finishRun(kAbortedPhase);
        }
        break;
    case RunPhase::Failed:
        if (running_)
            finishRun(kAbortedPhase);
        break;
    default:
        if (running_ && locate(event))
            report();
        break;
    }
    shown_.reportProgress(event);
}

void RunProgressTracker::startRun()
{
    const bool dataReadBack = dataReadBack_ != nullptr && *dataReadBack_;
    stages_ = package_ ? planFor(*package_, dataReadBack) : planFor(PackageIndex{}, dataReadBack);
    totalBusSeconds_ = 0;
    for (const Stage& stage : stages_)
        totalBusSeconds_ += stage.busSeconds;
    languageCount_ = static_cast<int>(std::count_if(stages_.begin(), stages_.end(),
                                                    [](const Stage& s) { return s.kind == Kind::Language; }));
    running_ = true;
    stage_ = 0;
    fraction_ = 0;
    phase_ = "Verbindung";
    lastUpdateAt_ = clock_.seconds();
    lastPosition_ = 0;
    lastUnchanged_ = pageCounts_ ? pageCounts_->unchanged : 0;
    skippedSeconds_ = 0;
    lastWasBusWork_ = false;
    boxSeconds_ = 0;
    measuredSeconds_ = 0;
    measuredBusSeconds_ = 0;
}

void RunProgressTracker::finishRun(const char* phase)
{
    phase_ = phase;
    running_ = false;
    report();
}

bool RunProgressTracker::locate(const ProgressEvent& event)
{
    // The stage an event belongs to, searched from the current one on: the
    // run never goes back to an earlier stage.
    const auto find = [this](Kind kind, int language = -1) -> bool {
        for (std::size_t i = stage_; i < stages_.size(); ++i) {
            if (stages_[i].kind == kind && (language < 0 || stages_[i].language == language)) {
                if (i != stage_)
                    fraction_ = 0;
                stage_ = i;
                return true;
            }
        }
        return false;
    };
    // A page written again takes the firmware back by a few blocks; the
    // run's bar does not go back with it.
    const auto at = [this](double fraction) { fraction_ = std::max(fraction_, std::clamp(fraction, 0.0, 1.0)); };
    const auto counted = [&event, &at] {
        if (event.total > 0)
            at(static_cast<double>(event.done) / static_cast<double>(event.total));
    };

    switch (event.phase) {
    case RunPhase::StationUpdateMode:
        phase_ = "Zentrale Update-Modus";
        return find(Kind::Preparation);
    case RunPhase::Detection:
        phase_ = "Handregler erkennen";
        if (!find(Kind::Preparation))
            return false;
        at(0.5);
        return true;
    case RunPhase::Firmware:
        if (!find(Kind::Firmware))
            return false;
        phase_ = "Firmware schreiben";
        counted();
        return true;
    case RunPhase::Restart:
        if (!find(Kind::Restart))
            return false;
        phase_ = "Handregler startet neu";
        // The wait for the handheld's announcement is most of the stage's time.
        at(event.total > 0 && event.done >= event.total ? 1.0 : 0.3);
        return true;
    case RunPhase::Language: {
        if (!find(Kind::Language, event.position))
            return false;
        const Stage& stage = stages_[stage_];
        phase_ = "Daten: Sprache " + languageName(event.position) + " " + std::to_string(stage.ordinal) + "/" +
                 std::to_string(languageCount_);
        counted();
        return true;
    }
    case RunPhase::Symbols:
        if (!find(Kind::Symbols))
            return false;
        phase_ = "Symbole";
        counted();
        return true;
    case RunPhase::Assignment:
        if (!find(Kind::Assignment))
            return false;
        phase_ = "Symbolzuordnung";
        counted();
        return true;
    case RunPhase::List:
        phase_ = "Weichenliste";
        return find(Kind::List);
    case RunPhase::Configuration:
        phase_ = "Konfiguration";
        return find(Kind::Configuration);
    default:
        return false;
    }
}

void RunProgressTracker::report()
{
    double position = 0;
    for (std::size_t i = 0; i < stage_ && i < stages_.size(); ++i)
        position += stages_[i].busSeconds;
    const bool work = stage_ < stages_.size() && busWork(stages_[stage_].kind);
    if (stage_ < stages_.size())
        position += fraction_ * stages_[stage_].busSeconds;
    // A page left as it was took neither its program nor its read-back: the
    // time still to come is that much shorter, and the pace is measured
    // without them. The percent follows the plan, so that it only grows.
    // The count starts afresh with the run's first step.
    const double planned = position;
    double expectedSkips = 0;
    if (pageCounts_) {
        if (stage_ < stages_.size())
            skippedSeconds_ += std::max(0, pageCounts_->unchanged - lastUnchanged_) * stages_[stage_].unchangedPageSeconds;
        lastUnchanged_ = pageCounts_->unchanged;
        // The pages to come are expected to be left as they were as often
        // as those so far (a handheld updated again: nearly all of them).
        const int done = pageCounts_->unchanged + pageCounts_->written;
        if (done > 0 && stage_ < stages_.size()) {
            double skippable = (1 - fraction_) * stages_[stage_].pages * stages_[stage_].unchangedPageSeconds;
            for (std::size_t i = stage_ + 1; i < stages_.size(); ++i)
                skippable += stages_[i].pages * stages_[i].unchangedPageSeconds;
            expectedSkips = skippable * pageCounts_->unchanged / done;
        }
    }
    const double skipped = skippedSeconds_;
    const double totalBusSeconds = std::max(totalBusSeconds_ - skipped, 0.0);
    position = std::clamp(position - skipped, 0.0, totalBusSeconds);

    const double now = clock_.seconds();
    if (position > lastPosition_ || !work || !lastWasBusWork_) {
        // Only time between two steps forward on the bus tells its pace.
        if (work && lastWasBusWork_) {
            measuredSeconds_ += std::max(0.0, now - lastUpdateAt_ - boxSeconds_);
            measuredBusSeconds_ += position - lastPosition_;
        }
        lastUpdateAt_ = now;
        lastPosition_ = position;
        boxSeconds_ = 0;
        lastWasBusWork_ = work;
    }

    RunProgress progress;
    progress.phase = phase_;
    progress.running = running_;
    progress.percent = totalBusSeconds_ > 0
                           ? static_cast<int>(std::clamp(std::floor(100.0 * planned / totalBusSeconds_), 0.0, 100.0))
                           : 0;
    if (running_ && measuredSeconds_ >= kMinMeasuredSeconds && measuredBusSeconds_ > 0)
        progress.secondsLeft =
            std::max(totalBusSeconds - position - expectedSkips, 0.0) * measuredSeconds_ / measuredBusSeconds_;
    shown_.setProgress(progress);
}

std::string progressText(const RunProgress& progress)
{
    std::string text = progress.phase + "  " + std::to_string(progress.percent) + " %";
    if (progress.running && progress.secondsLeft >= 0) {
        const long total = std::lround(std::max(0.0, progress.secondsLeft));
        const long seconds = total % 60;
        text += "  noch ca. " + std::to_string(total / 60) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
    }
    return text;
}

} // namespace korvo
