#include "cli/cli_options.h"

namespace korvo {

const char* const kCliHelp =
    R"(korvoupd-cli - updates a LocoNet handheld (firmware and data) from an update package

Usage: korvoupd-cli [--port PORT] [--interface N] [--package FILE] [--yes] [--settings FILE]
                    [--log FILE] [--no-verify | --verify-only]
       korvoupd-cli --list-ports

Runs the same update as the "Update" button of korvoupd. Without options the
settings file of korvoupd is used; each option given replaces its value for
this run only and is not saved.

  --port PORT       port number (COMn / /dev/ttyS(n-1)) or a device path such as /dev/ttyUSB0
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
  --no-verify       write the data pages without reading them back (as VerifyData=0 in
                    the device constants); the firmware is read back all the same
  --verify-only     write nothing: read the handheld's firmware and every data block the
                    package names and compare them with the package, one line per block
                    ("Firmware: gleich", "Sprache Deutsch: 3 Bytes abweichend, erste bei
                    0x120045"); a handheld whose firmware matched is restarted as after
                    an update, the command station switched back
  --list-ports      list the serial ports found (path, device, maker, USB ids) and end
  --help            this text

Without --yes each question is asked on the terminal and answered by a line
on standard input: j, ja, y or yes mean Yes; anything else or end of input No.
Every box is printed with its title and prompt, every change of the status line
as a line. On a terminal the firmware transfer and the data upload show one
updating line instead (phase, percent or block, elapsed time, and for the
firmware the remaining time). When standard output is closed (a pager that
is quit) the printing stops, the update goes on to its end.

SIGINT (Ctrl-C), SIGTERM or SIGHUP (the terminal closed) stops the run safely:
no new request is sent, the one under way is allowed to end, the command
station leaves its update mode when this run put it there and the port is
closed. The last lines say where the run stopped; running the update again
completes it (after a stopped firmware transfer the handheld waits in its
boot loader). Signals within 2 s of the first belong to the same stop; a
later one ends the program at once.

Exit status:
  0  the run reached its normal end and every step it ran succeeded; also when
     the firmware was left as it was because the handheld does not take it this
     way or the package has none for it (a closing line says so)
  1  any other failure (the handheld did not answer, a page failed, ...)
  2  bad options, a port that cannot be opened or an interface that cannot be started
  3  the user declined (answered No)
  129  stopped by SIGHUP
  130  stopped by SIGINT or SIGTERM
With --verify-only: 0 when everything equals the package, 1 when something
differs or cannot be read; 2, 3, 129 and 130 as above.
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
        } else if (argument == "--no-verify") {
            options.noVerify = true;
        } else if (argument == "--verify-only") {
            options.verifyOnly = true;
        } else if (argument == "--list-ports") {
            options.listPorts = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            error = "Unbekannte Option: " + argument;
            return false;
        }
    }
    if (options.noVerify && options.verifyOnly) {
        error = "--no-verify und --verify-only schließen einander aus";
        return false;
    }
    return true;
}

} // namespace korvo
