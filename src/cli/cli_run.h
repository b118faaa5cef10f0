#pragma once

#include "cli/cli_options.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "platform/stop_request.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace korvo {

// What korvoupd-cli takes from the system it runs on.
struct CliPlatform {
    CliPlatform(Clock& c, EventPump& p, SerialPort& s, std::ostream& o, std::ostream& e, std::istream& i)
        : clock(c), pump(p), port(s), out(o), err(e), in(i)
    {
    }

    Clock& clock;
    EventPump& pump;
    SerialPort& port;
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    std::string programFolder;      // UTF-8
    char decimalSeparator = '.';    // the user's, for version labels
    bool outputIsTerminal = false;  // draws the progress line
    // Installs the system's stop (signals, console events) for the time of
    // the run: it sets `stop` and, from the event loop, calls `announce` with
    // the name of the first stop. Keeps what it installed alive in the result.
    std::function<std::shared_ptr<void>(StopRequest& stop, std::function<void(const char*)> announce)> watchStops;
    // The name of the first stop, also when it came too late to be announced.
    std::function<const char*()> firstStopName;
};

// Everything of korvoupd-cli after its options are read and --help and
// --list-ports are served: the traffic log, the settings with the options'
// values, the update run and its closing lines. Returns the exit status.
int runCommandLineUpdate(const CliOptions& options, const std::string& programName, CliPlatform& platform);

} // namespace korvo
