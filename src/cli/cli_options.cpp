#include "cli/cli_options.h"

namespace korvo {

const char* const kCliHelp =
    R"(korvoupd-cli - updates a LocoNet handheld (firmware and data) from an update package

Usage: korvoupd-cli [--port PORT] [--interface N] [--package FILE] [--yes] [--settings FILE]
                    [--log FILE]
       korvoupd-cli --list-ports

Runs the same update as the "Update" button of korvoupd. Without options the
settings file of korvoupd is used; each option given replaces its value for
this run only and is not saved.

  --port PORT       port number (COMn / /dev/ttyS(n-1)) or a device path such as /dev/ttyUSB0;
                    or a LocoNet server on the network, which behaves as interface type 3:
                    lbserver://HOST[:PORT] (a layout program's LocoNet server, port 1234)
                    or tcp://HOST:PORT (raw LocoNet bytes, e.g. ser2net)
  --interface N     1 = command station with serial interface (switched into LocoNet mode),
                    3 = direct LocoNet interface at 115200 baud
  --package FILE    the update package's index file (.KUP)
  --yes             answer every question with Yes and confirm every box; a question
                    that repeats a wait (whether to wait on for the restarted handheld)
                    is answered Yes at most three times, then No, so that a handheld
                    that never announces itself ends the run (about five minutes)
  --settings FILE   read the settings (and the device constants beside it) from FILE
  --log FILE        write a traffic log for support into FILE (replaced if it exists):
                    every LocoNet message out and in with time, direction, bytes
                    and device command, every box with its answer, every status line
  --list-ports      list the serial ports found (path, device, maker, USB ids) and end
  --help            this text

Without --yes each question is asked on the terminal and answered by a line
on standard input: j, ja, y or yes mean Yes; anything else or end of input No.
Every box is printed with its title and prompt, every change of the status line
as a line. On a terminal the firmware transfer and the data upload show one
updating line instead (phase, percent or block, elapsed time, and for the
firmware the remaining time). When standard output is closed (a pager that
is quit) the printing stops, the update goes on to its end.

SIGINT (Ctrl-C) or SIGTERM stops the run safely: no new request is sent, the
one under way is allowed to end, the command station leaves its update mode
when this run put it there and the port is closed. The last lines say where
the run stopped; running the update again completes it (after a stopped
firmware transfer the handheld waits in its boot loader). A second signal
ends the program at once.

Exit status:
  0  the run reached its normal end and every step it ran succeeded; also when
     the firmware was left as it was because the handheld does not take it this
     way or the package has none for it (a closing line says so)
  1  any other failure (the handheld did not answer, a page failed, ...)
  2  bad options, a port that cannot be opened (or a server that cannot be reached) or an
     interface that cannot be started
  3  the user declined (answered No)
  130  stopped by SIGINT or SIGTERM
)";

bool parseCliOptions(const std::vector<std::string>& arguments, CliOptions& options, std::string& error)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](std::optional<std::string>& target) {
            if (i + 1 >= arguments.size()) {
                error = argument + " braucht einen Wert";
                return false;
            }
            target = arguments[++i];
            return true;
        };
        if (argument == "--port") {
            if (!value(options.port))
                return false;
        } else if (argument == "--interface") {
            if (!value(options.interfaceType))
                return false;
            if (*options.interfaceType != "1" && *options.interfaceType != "2" && *options.interfaceType != "3") {
                error = "--interface nimmt 1, 2 oder 3";
                return false;
            }
        } else if (argument == "--package") {
            if (!value(options.package))
                return false;
        } else if (argument == "--settings") {
            if (!value(options.settingsFile))
                return false;
        } else if (argument == "--log") {
            if (!value(options.logFile))
                return false;
        } else if (argument == "--yes") {
            options.yes = true;
        } else if (argument == "--list-ports") {
            options.listPorts = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            error = "Unbekannte Option: " + argument;
            return false;
        }
    }
    return true;
}

} // namespace korvo
