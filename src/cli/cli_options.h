#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvo {

// How much the command line prints: Quiet only the closing lines and
// failures, Verbose also where a failure happened (step, place and command).
enum class Verbosity { Quiet, Normal, Verbose };

// The system whose forms the command line speaks: Windows takes "COM3" as
// port 3, and its help names COM ports and the console's stops.
enum class CliSystem { Linux, Windows };
#ifdef _WIN32
inline constexpr CliSystem kNativeCliSystem = CliSystem::Windows;
#else
inline constexpr CliSystem kNativeCliSystem = CliSystem::Linux;
#endif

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
    bool save = false;        // port, interface and package into the settings file, no run
    bool help = false;
    bool version = false;
    bool listPorts = false;
    Verbosity verbosity = Verbosity::Normal;
};

// Parses the command line; false with a message for anything it does not
// know. On Windows a port "COM3" (any case) is held as its number "3", as the
// window's dialog stores it.
bool parseCliOptions(const std::vector<std::string>& arguments, CliOptions& options, std::string& error,
                     CliSystem system = kNativeCliSystem);

// The text of --help in the system's forms.
std::string cliHelp(CliSystem system = kNativeCliSystem);

} // namespace korvo
