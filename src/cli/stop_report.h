#pragma once

#include "update/update_run.h"

#include <string>

namespace korvo {

// The closing lines of a run that a signal stopped: where it stopped (the
// step with its firmware page or data block and the request that was no
// longer sent) and that running the update again completes it.
std::string stoppedRunText(const RunOutcome& run, const char* signalName);

} // namespace korvo
