#pragma once

#include "app/settings.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "platform/stop_request.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace korvo {

class NetworkPort;

// The first stop of a run as the system reported it.
struct FirstStop {
    const char* name = "Signal";       // "SIGINT", "Strg+C", ...
    int exitStatus = kExitInterrupted; // kExitHangup for a hang-up
};

// What korvoupd-cli takes from the system it runs on.
struct CliPlatform {
    CliPlatform(Clock& c, EventPump& p, SerialPort& s, std::ostream& o, std::ostream& e, std::istream& i)
        : clock(c), pump(p), port(s), out(o), err(e), in(i)
    {
    }

    Clock& clock;
    EventPump& pump;
    SerialPort& port; // serial or network, by the port text
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    NetworkPort* networkPort = nullptr; // its LbServer notes go into the traffic log
    std::string programFolder;          // UTF-8
    // The window program's name when it lies beside this one ("korvoupd.exe"),
    // else empty: only then do messages send the user to its "Einstellungen".
    std::string windowProgram;
    CliSystem system = kNativeCliSystem; // whose forms messages name
    char decimalSeparator = '.';         // the user's, for version labels
    bool outputIsTerminal = false;       // draws the progress line; else stamped lines
    bool errorIsTerminal = false;        // else stamped lines
    // Installs the system's stop (signals, console events) for the time of
    // the run: it sets `stop` and, from the event loop, calls `announce` with
    // the name of the first stop. Keeps what it installed alive in the result.
    std::function<std::shared_ptr<void>(StopRequest& stop, std::function<void(const char*)> announce)> watchStops;
    // The first stop, also when it came too late to be announced.
    std::function<FirstStop()> firstStop;
};

// "korvoupd-cli 1.2.3".
std::string programWithVersion(const std::string& programName);

// Serves --help, --version and --list-ports (`portList` gives the list's
// text); true when one of them was asked for and nothing else is to be done.
bool serveInformationOptions(const CliOptions& options, const std::string& programName, std::ostream& out,
                             const std::function<std::string()>& portList);

// "korvoupd" ("korvoupd.exe" on Windows) when that file lies in
// `programFolder`, else empty.
std::string windowProgramBeside(const std::string& programFolder, CliSystem system = kNativeCliSystem);

// The settings file a run reads and --save writes: --settings, or the
// edition's file in the settings folder beside the program.
std::string cliSettingsPath(const CliOptions& options, const CliPlatform& platform);

// Why a run cannot start with these settings, naming the options to give
// (and the window program's "Einstellungen" when it lies beside); empty when
// the interface and the port are set.
std::string missingSettingsText(const Settings& settings, const std::string& programName,
                                const std::string& settingsPath, CliSystem system, const std::string& windowProgram);

// --save: the options' values into the settings file, the other values kept
// as they were. Returns the exit status.
int saveCliSettings(const CliOptions& options, const std::string& programName, CliPlatform& platform);

// Everything of korvoupd-cli after its options are read and --help,
// --version and --list-ports are served: --save, or stamped output lines, the
// traffic log, the settings with the options' values, the update run (or the
// check of --verify-only) and its closing lines. Returns the exit status.
int runCommandLineUpdate(const CliOptions& options, const std::string& programName, CliPlatform& platform);

} // namespace korvo
