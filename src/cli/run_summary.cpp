#include "cli/run_summary.h"

#include "cli/exit_status.h"
#include "cli/progress_line.h"
#include "update/run_failure_text.h"

namespace korvo {

namespace {

// "1.0" of "1.0 vom: 1.2.2020"; "?" when the handheld gave none.
std::string versionPart(const std::string& versionText)
{
    // Without " vom" find gives npos, and substr then keeps the whole text.
    const std::string version = versionText.substr(0, versionText.find(" vom"));
    // An empty text, or one of blanks and question marks alone, counts as no version.
    return version.find_first_not_of(" ?") == std::string::npos ? "?" : version;
}

const char* resultWord(int exitStatus)
{
    switch (exitStatus) {
    case kExitSuccess: return "erfolgreich";
    case kExitFailure: return "Fehler";
    case kExitBadStart: return "nicht gestartet";
    case kExitDeclined: return "abgelehnt";
    case kExitInterrupted: return "angehalten";
    default: return "Fehler";
    }
}

} // namespace

std::string summaryLine(const UpdateButtonOutcome& outcome, double seconds, int exitStatus)
{
    const RunOutcome& run = outcome.run;
    std::string line = "Zusammenfassung: Handregler " + (run.article.empty() ? std::string("-") : run.article);
    line += ", Version ";
    if (run.versionBefore.empty())
        line += "-";
    else
        line += versionPart(run.versionBefore) + " -> " +
                (run.versionAfter.empty() ? std::string("unverändert") : run.versionAfter);
    line += ", Seiten geschrieben " + std::to_string(run.pagesWritten) + ", unverändert " +
            std::to_string(run.pagesUnchanged) + ", geprüft " + std::to_string(run.pagesVerified);
    line += ", Dauer " + durationText(seconds);
    line += ", Ergebnis: " + std::string(resultWord(exitStatus)) + " (" + std::to_string(exitStatus) + ")";
    return line;
}

namespace {

std::string startFailureLine(UpdateStart start, const PackageJudgement& package)
{
    switch (start) {
    case UpdateStart::Ran: break;
    case UpdateStart::PortFailed: return "Der Port lässt sich nicht öffnen oder das Interface startet nicht.";
    case UpdateStart::NoInterfaceChosen: return "Es ist kein Interface ausgewählt.";
    case UpdateStart::PackageRefused:
        return (package.file.empty() ? std::string() : package.file + ": ") + package.what +
               " Es wurde nichts gesendet.";
    case UpdateStart::Busy: break;
    }
    return {};
}

} // namespace

std::string failureLine(const UpdateButtonOutcome& outcome)
{
    if (outcome.start == UpdateStart::Ran)
        return runFailureText(outcome.run);
    return startFailureLine(outcome.start, outcome.package);
}

std::string failureLine(const VerifyButtonOutcome& outcome)
{
    if (outcome.start != UpdateStart::Ran)
        return startFailureLine(outcome.start, outcome.package);
    if (outcome.check.handheldGone && !outcome.check.entry.stopped)
        return "Der Handregler antwortet nicht mehr.";
    return runFailureText(outcome.check.entry);
}

std::string checkSummaryLine(const VerifyButtonOutcome& outcome, double seconds, int exitStatus)
{
    const RunOutcome& entry = outcome.check.entry;
    std::string line =
        "Zusammenfassung: Prüfung, Handregler " + (entry.article.empty() ? std::string("-") : entry.article);
    line += ", Version " + (entry.versionBefore.empty() ? std::string("-") : versionPart(entry.versionBefore));
    line += ", Blöcke gleich " + std::to_string(outcome.check.blocksEqual) + ", abweichend " +
            std::to_string(outcome.check.blocksDiffering);
    line += ", Dauer " + durationText(seconds);
    line += ", Ergebnis: " + std::string(resultWord(exitStatus)) + " (" + std::to_string(exitStatus) + ")";
    return line;
}

} // namespace korvo
