#pragma once

#include "simulator.h"

#include <string>

namespace korvo::sim {

// The traffic of a simulator run as text: one line per message (time,
// direction, bytes), then the request counters, the programmed pages and the
// protocol violations.
std::string trafficLogText(Simulator& simulator);

} // namespace korvo::sim
