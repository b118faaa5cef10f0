#pragma once

#include "simulator.h"

#include <string>

namespace korvo::sim {

// The simulator's fault switches and the other devices' traffic as
// command-line options of korvoupd-sim.
enum class FaultOption { Unknown, Flag, WithValue };

// Whether `option` is a fault switch and whether it takes a value.
FaultOption faultOptionKind(const std::string& option);

// Applies one fault switch (`value` is empty for a flag) to `config`. False
// with a message when the value is malformed.
bool applyFaultOption(const std::string& option, const std::string& value, SimulatorConfig& config,
                      std::string& error);

// A time of the command line: seconds, not negative.
bool parseSeconds(const std::string& text, double& out);

// The switches as listed in the program's --help.
extern const char* const kFaultOptionsHelp;

} // namespace korvo::sim
