#include "cli/exit_status.h"

#include "update/run_verdict.h"

namespace korvo {

int exitStatusFor(const UpdateButtonOutcome& outcome)
{
    if (outcome.start != UpdateStart::Ran)
        return kExitBadStart;
    const RunOutcome& run = outcome.run;
    if (run.stopped)
        return kExitInterrupted;
    if (run.declinedByUser)
        return kExitDeclined;
    return runSucceeded(run) ? kExitSuccess : kExitFailure;
}

int exitStatusFor(const VerifyButtonOutcome& outcome)
{
    if (outcome.start != UpdateStart::Ran)
        return kExitBadStart;
    if (outcome.check.entry.stopped)
        return kExitInterrupted;
    if (outcome.check.entry.declinedByUser)
        return kExitDeclined;
    return outcome.check.allEqual ? kExitSuccess : kExitFailure;
}

std::string firmwareNotChangedLine(const RunOutcome& run)
{
    const std::string start = "Firmware nicht geändert: ";
    switch (run.firmwareNotChanged) {
    case FirmwareNotChanged::OtherArticle:
        return start + "der Handregler " + run.article + " erhält keine Firmware über dieses Update.";
    case FirmwareNotChanged::NoFileForHandheld:
        return start + "das Update-Paket enthält keine Firmware für diesen Handregler.";
    case FirmwareNotChanged::NotRecognised:
        return start + "der Handregler wurde nicht erkannt.";
    case FirmwareNotChanged::No:
        break;
    }
    return "";
}

} // namespace korvo
