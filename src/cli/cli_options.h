#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvo {

// How much the command line prints: Quiet only the closing lines and
// failures, Verbose also where a failure happened (step, place and command).
enum class Verbosity { Quiet, Normal, Verbose };

struct CliOptions {
    std::optional<std::string> port;
    std::optional<std::string> interfaceType;
    std::optional<std::string> package;
    std::optional<std::string> settingsFile;
    std::optional<std::string> logFile;
    bool yes = false;
    bool noVerify = false;    // data pages written without read-back
    bool writeAll = false;    // every page programmed, even one that is unchanged
    bool verifyOnly = false;  // check the handheld against the package, write nothing
    bool help = false;
    bool version = false;
    bool listPorts = false;
    Verbosity verbosity = Verbosity::Normal;
};

// Parses the command line; false with a message for anything it does not know.
bool parseCliOptions(const std::vector<std::string>& arguments, CliOptions& options, std::string& error);

extern const char* const kCliHelp;

} // namespace korvo
