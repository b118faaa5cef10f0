#pragma once

#include "app/main_commands.h"

#include <string>

namespace korvo {

// Exit status of the command-line updater.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadStart = 2;   // bad options, port cannot be opened, interface cannot be started
constexpr int kExitDeclined = 3;   // the user answered No
constexpr int kExitInterrupted = 130; // stopped by SIGINT or SIGTERM (128 + SIGINT, as shells report it)
constexpr int kExitHangup = 129;      // stopped by SIGHUP, or the Windows console closed (128 + SIGHUP)

// 0 only when the run reached its end with every step giving 0: the firmware
// confirmed, or left alone because the handheld does not take it this way or
// the package has none for it; and the data upload succeeded.
int exitStatusFor(const UpdateButtonOutcome& outcome);
// For --verify-only: 0 when every block was read and equals the package, 1
// when one differs or cannot be read, 3 when the user declined.
int exitStatusFor(const VerifyButtonOutcome& outcome);

// The closing line for a run that left the firmware as it was without an
// error, saying why; empty otherwise.
std::string firmwareNotChangedLine(const RunOutcome& run);

} // namespace korvo
