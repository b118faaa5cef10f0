#pragma once

#include "app/main_commands.h"

namespace korvo {

// Exit status of the command-line updater.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadStart = 2;   // bad options, port cannot be opened, interface cannot be started
constexpr int kExitDeclined = 3;   // the user answered No

// 0 only when the run reached its end, the firmware was confirmed and the
// data upload succeeded.
int exitStatusFor(const UpdateButtonOutcome& outcome);

} // namespace korvo
