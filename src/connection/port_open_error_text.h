#pragma once

#include "platform/serial_port.h"

#include <string>

namespace korvo {

// The text of the box for a port that cannot be opened: for a port the user
// may not open or that another program holds, what to do about it, followed
// by the platform's description; for any other error the description alone.
std::string portOpenErrorText(const std::string& portName, const PortOpenError& error);

} // namespace korvo
