#include "cli/cli_run.h"

#include "app/context.h"
#include "app/main_commands.h"
#include "app/traffic_log_session.h"
#include "cli/exit_status.h"
#include "cli/stop_report.h"
#include "cli/terminal_user_interface.h"
#include "text/utf8_path.h"

#include <filesystem>
#include <ostream>

namespace korvo {

int runCommandLineUpdate(const CliOptions& options, const std::string& programName, CliPlatform& platform)
{
    std::ostream& out = platform.out;
    TerminalUserInterface terminal(out, platform.in, options.yes);
    if (platform.outputIsTerminal)
        terminal.showProgressLine(platform.clock);
    TrafficLogSession trafficLog(terminal);
    std::string error;
    if (options.logFile) {
        const ProgramVersion version;
        const std::string program = programName + " " + std::to_string(version.major) + "." +
                                    std::to_string(version.minor) + "." + std::to_string(version.revision);
        if (!trafficLog.open(*options.logFile, platform.clock, program, error)) {
            platform.err << "korvoupd-cli: Protokoll kann nicht geschrieben werden: " << *options.logFile << " ("
                         << error << ")\n";
            return kExitBadStart;
        }
    }
    Context ctx(platform.clock, platform.pump, platform.port, trafficLog.ui());
    trafficLog.watch(ctx.link);

    // A stop starts no new request and ends the run as after a failure, with
    // the command station switched back and the port closed.
    StopRequest stop;
    ctx.link.setStopRequest(&stop);
    const char* stopName = nullptr;
    std::shared_ptr<void> stopWatch;
    if (platform.watchStops) {
        stopWatch = platform.watchStops(stop, [&](const char* name) {
            if (stopName)
                return;
            stopName = name;
            out << "\n" << name
                << ": das Update wird angehalten, sobald die laufende Anfrage beendet ist (ein zweites Signal "
                   "beendet sofort) ..."
                << std::endl;
            if (TrafficLog* log = trafficLog.log()) {
                log->note(std::string("stop requested (") + name + ")");
                log->flushEveryLine();
            }
        });
    }

    ctx.programFolder = platform.programFolder;
    ctx.decimalSeparator = platform.decimalSeparator;
    ctx.settingsPath = options.settingsFile ? *options.settingsFile
                                            : joinPath(settingsFolder(platform.programFolder), ctx.edition.ConfigFileName);

    platform.port.setReceiveHandler([&ctx] { ctx.link.receiveWaitingBytes(); });

    if (options.package) {
        std::error_code fsError;
        if (!std::filesystem::is_regular_file(pathFromUtf8(*options.package), fsError)) {
            platform.err << "korvoupd-cli: Updatefile nicht vorhanden: " << *options.package << "\n";
            return kExitBadStart;
        }
    }
    out << ctx.edition.windowCaption << "\n";
    // Options replace the settings' values for this run only.
    Startup(ctx, [&options](Settings& settings) {
        if (options.port)
            settings.ComPortNr = *options.port;
        if (options.interfaceType)
            settings.InterfaceType = *options.interfaceType;
        if (options.package)
            settings.UpdateFile = *options.package;
    });
    ctx.settingsPath.clear(); // this program never writes the settings
    out << "ComPort: " << ctx.settings.ComPortNr << "  Interface: " << ctx.settings.InterfaceType << "\n";

    UpdateButtonOutcome outcome = StartUpdate(ctx);
    // A stop that came while a question waited for its answer ended it with No.
    if (stop.requested() && exitStatusFor(outcome) != kExitSuccess)
        outcome.run.stopped = true;
    const int status = exitStatusFor(outcome);
    if (const std::string line = firmwareNotChangedLine(outcome.run); !line.empty())
        out << line << "\n";
    if (outcome.run.stopped)
        out << stoppedRunText(outcome.run, platform.firstStopName ? platform.firstStopName() : "Signal");
    else if (!outcome.run.failure.empty())
        out << "Fehler: " << outcome.run.failure << "\n";
    out << "Ende: " << status << "\n";
    return status;
}

} // namespace korvo
