#pragma once

#include "commands/result.h"
#include "platform/user_interface.h"

#include <string>

namespace korvo {

class CommandStation;

// Asks the command station for its version and switches one whose version
// begins with 12 or 42 into its update mode, with "Update " and the device
// name on its display. Returns kOk to go on, or the failing entry's result.
Result EnterStationUpdateMode(CommandStation& station, UserInterface& ui, const std::string& deviceName);

// The first two digits of a station version as a number (4212345678 -> 42).
int stationVersionPrefix(long long version);

} // namespace korvo
