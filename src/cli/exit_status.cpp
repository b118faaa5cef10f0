#include "cli/exit_status.h"

namespace korvo {

int exitStatusFor(const UpdateButtonOutcome& outcome)
{
    if (outcome.start != UpdateStart::Ran)
        return kExitBadStart;
    const RunOutcome& run = outcome.run;
    if (run.declinedByUser)
        return kExitDeclined;
    const bool allSucceeded = run.reachedEnd && run.stationResult == 0 && run.detectResult == 0 &&
                              run.firmwareConfirmed && run.uploadRan && run.uploadResult == 0;
    return allSucceeded ? kExitSuccess : kExitFailure;
}

} // namespace korvo
