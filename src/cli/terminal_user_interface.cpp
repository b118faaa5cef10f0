#include "cli/terminal_user_interface.h"

#include "text/text_file.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>

namespace korvo {

namespace {

std::string lineBreaks(std::string text)
{
    // "\n\r" and "\r" both end a line in the system's texts.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops the "\n" of a "\n\r" pair; the "\r" after it then becomes the single line break.
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r')
            continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    return out;
}

const char* iconWord(Icon icon)
{
    switch (icon) {
    case Icon::Critical: return "[!] ";
    case Icon::Information: return "[i] ";
    default: return "";
    }
}

// One answer line, read only up to the line bound: an answer that long is no
// Yes, and what follows it is left for the next question.
bool readAnswerLine(std::istream& in, std::string& line)
{
    line.clear();
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '\n')
            return true;
        if (line.size() == kMaxTextLineBytes)
            return false;
        line += static_cast<char>(c);
    }
    // Text that ends with the input instead of a line break still counts as an answer; no text at
    // all does not.
    return !line.empty();
}

} // namespace

bool isRestartWarning(const std::string& prompt)
{
    // The box before the handheld's restart: a warning, no failure.
    return prompt.rfind("     Das Update wird jetzt geladen!", 0) == 0;
}

bool isWaitingPicture(const std::string& text)
{
    // The search for "##" is needed because all_of alone would accept an empty or blank text.
    return text.find("##") != std::string::npos &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '#' || c == ' '; });
}

bool meansYes(const std::string& line)
{
    // Blanks are dropped wherever they stand, so a "\r" left at the end of the line does no harm
    // and " JA " means Yes.
    std::string word;
    for (char c : line) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return word == "j" || word == "ja" || word == "y" || word == "yes";
}

TerminalUserInterface::TerminalUserInterface(std::ostream& out, std::ostream& err, std::istream& in, bool autoYes,
                                             Verbosity verbosity)
    : out_(out), err_(err), in_(in), autoYes_(autoYes), quiet_(verbosity == Verbosity::Quiet),
      verbose_(verbosity == Verbosity::Verbose)
{
}

// Only the address is kept: the clock must live as long as status texts are shown. Without this
// call each status gets its own line.
void TerminalUserInterface::showProgressLine(const Clock& clock) { progressClock_ = &clock; }

Answer TerminalUserInterface::messageBox(const std::string& prompt, const std::string& title, Buttons buttons,
                                         Icon icon)
{
    const bool question = buttons != Buttons::Ok;
    // Quiet: what only informs or warns, and questions that need nobody, are left out.
    const bool shown = !quiet_ || (question ? !autoYes_ : icon != Icon::Information && !isRestartWarning(prompt));
    if (shown) {
        // The open line is ended and the output stream flushed before the box is written, so that
        // the two streams appear in the right order on one terminal.
        endProgressLine();
        out_ << std::flush;
        err_ << "\n== " << iconWord(icon) << (title.empty() ? "(ohne Titel)" : title) << " ==\n"
             << lineBreaks(prompt) << "\n";
    }
    if (!question) {
        if (shown)
            err_ << "[OK]\n" << std::flush;
        return Answer::Ok;
    }
    if (autoYes_) {
        // Counted per prompt text and never reset: with a limit of 3 the first three get Yes, the
        // fourth and later ones No.
        if (++autoYesCount_[prompt] > kAutoYesRepeats) {
            if (shown)
                err_ << "[Ja/Nein] nein (--yes: dieselbe Frage schon " << kAutoYesRepeats
                     << "-mal mit ja beantwortet)\n"
                     << std::flush;
            return Answer::No;
        }
        if (shown)
            err_ << "[Ja/Nein] ja (--yes)\n" << std::flush;
        return Answer::Yes;
    }
    // Reached only without autoYes, where a question is shown even when quiet, so the prompt is
    // already on the screen.
    err_ << "[Ja/Nein] " << std::flush;
    std::string line;
    const bool yes = readAnswerLine(in_, line) && meansYes(line);
    // At the end of input nobody typed a line break, so one is added here. The stream stays
    // failed, and later questions get No at once.
    if (!in_)
        err_ << "\n";
    return yes ? Answer::Yes : Answer::No;
}

void TerminalUserInterface::note(const std::string& text)
{
    if (!verbose_)
        return;
    endProgressLine();
    err_ << "Hinweis: " << text << "\n" << std::flush;
}

void TerminalUserInterface::setStatus(const std::string& text)
{
    // The waiting picture returns before lastStatus_ is set, so a status that comes again after it
    // is still seen as a repeat.
    if (quiet_ || text == lastStatus_ || isWaitingPicture(text))
        return;
    lastStatus_ = text;
    if (drawProgress(text))
        return;
    endProgressLine();
    out_ << "Status: " << text << "\n" << std::flush;
}

bool TerminalUserInterface::drawProgress(const std::string& status)
{
    const ProgressPhase phase = progressPhaseOf(status);
    if (!progressClock_ || phase == ProgressPhase::None) {
        // Forgetting the phase makes its next status start the elapsed time anew, even when the
        // same phase comes back.
        progressPhase_ = ProgressPhase::None;
        return false;
    }
    const double now = progressClock_->seconds();
    if (phase != progressPhase_) {
        progressPhase_ = phase;
        phaseStart_ = now;
    }
    const double elapsed = now - phaseStart_;
    // Data texts carry no percentage, so the time comes from the last setProgress call. For
    // firmware, 0% gives -1 and formatProgressLine leaves the rest out.
    const double remaining =
        phase == ProgressPhase::Data ? runSecondsLeft_ : remainingSecondsFor(statusPercent(status), elapsed);
    // Erase to the end of the line: the new text may be shorter than the old.
    out_ << '\r' << formatProgressLine(phase, status, elapsed, remaining) << "\x1b[K" << std::flush;
    progressLineOpen_ = true;
    return true;
}

void TerminalUserInterface::endProgressLine()
{
    if (!progressLineOpen_)
        return;
    out_ << "\n";
    progressLineOpen_ = false;
}

void TerminalUserInterface::setFunkVersion(const std::string& text)
{
    if (quiet_)
        return;
    endProgressLine();
    out_ << "Handregler - Version: " << text << "\n";
}

void TerminalUserInterface::setZentraleVersion(const std::string& text)
{
    if (quiet_)
        return;
    endProgressLine();
    out_ << "Digital Set - Version: " << text << "\n";
}

} // namespace korvo
