#pragma once

#include "update/update_run.h"

#include <string>

namespace korvo {

// Why a run failed, in one German sentence for the user, without the names
// of steps and device commands (those are in RunOutcome::failure, for
// support). Empty when the run did not fail: it succeeded, the user declined
// or a stop ended it. The boxes of the run have said more; this is the line a
// closing report repeats.
std::string runFailureText(const RunOutcome& run);

} // namespace korvo
