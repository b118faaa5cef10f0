#include "cli/cli_run.h"

#include "app/context.h"
#include "app/edition.h"
#include "app/main_commands.h"
#include "app/program.h"
#include "cli/exit_status.h"
#include "cli/run_summary.h"
#include "cli/stop_report.h"
#include "cli/terminal_user_interface.h"
#include "cli/time_stamped_output.h"
#include "connection/network_port.h"
#include "text/utf8_path.h"
#include "update/run_verdict.h"

#include <istream>
#include <ostream>

namespace korvo {

namespace {

// Output into a file or a pipe is read later: each line says when it came.
// Puts the streams back as they were when the run ends.
class StampedStreams {
public:
    // The original buffers are saved before either stream is switched, since each stamping buffer
    // is built over one of them and the destructor needs both again. A stream that is not stamped
    // keeps its own buffer.
    StampedStreams(std::ostream& out, bool outStamped, std::ostream& err, bool errStamped)
        : out_(out), err_(err), outBuffer_(out.rdbuf()), errBuffer_(err.rdbuf())
    {
        if (outStamped) {
            stampedOut_ = std::make_unique<TimeStampedOutput>(outBuffer_);
            out_.rdbuf(stampedOut_.get());
        }
        if (errStamped) {
            stampedErr_ = std::make_unique<TimeStampedOutput>(errBuffer_);
            err_.rdbuf(stampedErr_.get());
        }
    }
    ~StampedStreams()
    {
        // Flushing comes first, while the stamping buffers are still installed, so pending text
        // passes through them. The streams must let go of those buffers here because the members
        // that own them are destroyed right after this body.
        out_.flush();
        err_.flush();
        out_.rdbuf(outBuffer_);
        err_.rdbuf(errBuffer_);
    }
    StampedStreams(const StampedStreams&) = delete;
    StampedStreams& operator=(const StampedStreams&) = delete;

private:
    std::ostream& out_;
    std::ostream& err_;
    std::streambuf* outBuffer_;
    std::streambuf* errBuffer_;
    std::unique_ptr<TimeStampedOutput> stampedOut_;
    std::unique_ptr<TimeStampedOutput> stampedErr_;
};

FirstStop firstStopOf(const CliPlatform& platform)
{
    return platform.firstStop ? platform.firstStop() : FirstStop{};
}

} // namespace

std::string programWithVersion(const std::string& programName)
{
    const ProgramVersion version;
    return programName + " " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.revision);
}

bool serveInformationOptions(const CliOptions& options, const std::string& programName, std::ostream& out,
                             const std::function<std::string()>& portList)
{
    if (options.help)
        out << cliHelp();
    else if (options.version)
        out << programWithVersion(programName) << "\n";
    else if (options.listPorts)
        out << portList();
    else
        return false;
    return true;
}

std::string windowProgramBeside(const std::string& programFolder, CliSystem system)
{
    const std::string name = system == CliSystem::Windows ? "korvoupd.exe" : "korvoupd";
    std::error_code error;
    return std::filesystem::is_regular_file(pathFromUtf8(joinPath(programFolder, name)), error) ? name : std::string();
}

std::string cliSettingsPath(const CliOptions& options, const CliPlatform& platform)
{
    if (options.settingsFile)
        return *options.settingsFile;
    return joinPath(settingsFolder(platform.programFolder), editionFor(buildEditionCode()).ConfigFileName);
}

std::string missingSettingsText(const Settings& settings, const std::string& programName,
                                const std::string& settingsPath, CliSystem system, const std::string& windowProgram)
{
    const bool windows = system == CliSystem::Windows;
    std::string text;
    if (settings.interfaceTypeNumber() == 0)
        text += programName + ": Kein Interface eingestellt: bitte --interface 1 oder 3 angeben (siehe --help)\n";
    if (settings.ComPortNr.empty()) {
        text += programName + ": Kein Port eingestellt: bitte --port angeben (" +
                (windows ? "3 oder COM3 für COM3" : "eine Portnummer oder einen Gerätepfad wie /dev/ttyUSB0") +
                ", oder lbserver://RECHNER)\n";
    }
    if (text.empty())
        return text;
    text += "Mit --save werden die Angaben in " + settingsPath + " gespeichert und gelten für die weiteren Aufrufe.\n";
    if (!windowProgram.empty())
        text += "Oder unter \"Einstellungen\" in " + windowProgram + " einstellen.\n";
    return text;
}

int saveCliSettings(const CliOptions& options, const std::string& programName, CliPlatform& platform)
{
    const std::string path = cliSettingsPath(options, platform);
    Settings settings = ReadSettingsFile(path);
    if (options.port)
        settings.ComPortNr = *options.port;
    if (options.interfaceType)
        settings.InterfaceType = *options.interfaceType;
    if (options.package)
        settings.UpdateFile = *options.package;
    if (!WriteSettingsFile(path, settings)) {
        platform.err << programName << ": Die Einstellungen konnten nicht gespeichert werden: " << path << "\n";
        return kExitFailure;
    }
    platform.out << "Gespeichert in " << path << ":\n"
                 << "  Updatefile: " << settings.UpdateFile << "\n"
                 << "  Interface: " << settings.InterfaceType << "\n"
                 << "  ComPort: " << settings.ComPortNr << "\n";
    return kExitSuccess;
}

int runCommandLineUpdate(const CliOptions& options, const std::string& programName, CliPlatform& platform)
{
    if (options.save)
        return saveCliSettings(options, programName, platform);
    const StampedStreams stamped(platform.out, !platform.outputIsTerminal, platform.err, !platform.errorIsTerminal);
    std::ostream& out = platform.out;
    std::ostream& err = platform.err;
    TerminalUserInterface terminal(out, err, platform.in, options.yes, options.verbosity);
    const bool quiet = options.verbosity == Verbosity::Quiet;
    if (platform.outputIsTerminal && !quiet)
        terminal.showProgressLine(platform.clock);
    const double startedAt = platform.clock.seconds();
    Program program(platform.clock, platform.pump, platform.port, terminal, options.logFile.value_or(""),
                    programWithVersion(programName));
    if (program.logFailed()) {
        err << programName << ": Protokoll kann nicht geschrieben werden: " << *options.logFile << " ("
            << program.logError() << ")\n";
        return kExitBadStart;
    }
    Context& ctx = program.ctx;
    if (platform.networkPort)
        program.takeNotesOf(*platform.networkPort);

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
            err << "\n"
                << name
                << ": das Update wird angehalten, sobald die laufende Anfrage beendet ist (ein weiteres Signal "
                   "nach mehr als 2 s beendet sofort) ..."
                << std::endl;
            if (TrafficLog* log = program.log()) {
                log->note(std::string("stop requested (") + name + ")");
                log->flushEveryLine();
            }
        });
    }

    ctx.programFolder = platform.programFolder;
    ctx.decimalSeparator = platform.decimalSeparator;
    ctx.settingsPath = cliSettingsPath(options, platform);
    const std::string settingsPath = ctx.settingsPath;

    if (options.verbosity == Verbosity::Verbose) {
        // Each request that fails after its retries, where it failed, as it happens.
        const auto printFailure = [&err](const CommandFailure& failure) {
            err << "Anfrage fehlgeschlagen: " << failure.text() << "\n";
        };
        ctx.bootLoader.failures().setObserver(printFailure);
        ctx.station.failures().setObserver(printFailure);
    }
    if (!quiet)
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
    ctx.settingsPath.clear(); // only --save writes the settings
    if (const std::string missing =
            missingSettingsText(ctx.settings, programName, settingsPath, platform.system, platform.windowProgram);
        !missing.empty()) {
        err << missing;
        return kExitBadStart;
    }
    if (options.noVerify)
        ctx.device.VerifyData = false;
    if (options.writeAll)
        ctx.device.WriteAll = true;
    if (!quiet)
        out << "ComPort: " << ctx.settings.ComPortNr << "  Interface: " << ctx.settings.InterfaceType << "\n";

    if (options.verifyOnly) {
        const VerifyButtonOutcome checked = StartVerify(ctx);
        for (const auto& line : checked.check.lines)
            out << line << "\n";
        int status = exitStatusFor(checked);
        if (status == kExitInterrupted) {
            const FirstStop first = firstStopOf(platform);
            status = first.exitStatus;
            out << "Angehalten durch " << first.name << ": " << checked.check.entry.failure << "\n";
        } else if (const std::string failure = failureLine(checked); !failure.empty()) {
            err << "Fehler: " << failure << "\n";
            if (options.verbosity == Verbosity::Verbose && !checked.check.entry.failure.empty())
                err << "Fehlerstelle: " << checked.check.entry.failure << "\n";
        }
        err.flush();
        // A check that did not start has said why; one that ran ends with its verdict.
        if (const std::string verdict = checked.start == UpdateStart::Ran ? checkVerdict(checked.check) : "";
            !verdict.empty())
            out << verdict << "\n";
        out << checkSummaryLine(checked, platform.clock.seconds() - startedAt, status) << std::endl;
        return status;
    }

    UpdateButtonOutcome outcome = StartUpdate(ctx);
    // A stop that came while a question waited for its answer ended it with No.
    if (stop.requested() && exitStatusFor(outcome) != kExitSuccess)
        outcome.run.stopped = true;
    int status = exitStatusFor(outcome);
    if (status == kExitInterrupted)
        status = firstStopOf(platform).exitStatus;
    if (const std::string line = firmwareNotChangedLine(outcome.run); !line.empty())
        out << line << "\n";
    if (outcome.run.stopped) {
        out << stoppedRunText(outcome.run, firstStopOf(platform).name);
    } else if (const std::string failure = failureLine(outcome); !failure.empty()) {
        err << "Fehler: " << failure << "\n";
        if (options.verbosity == Verbosity::Verbose && !outcome.run.failure.empty())
            err << "Fehlerstelle: " << outcome.run.failure << "\n";
    }
    err.flush();
    if (const std::string verdict = outcome.start == UpdateStart::Ran ? runVerdict(outcome.run) : "";
        !verdict.empty())
        out << verdict << "\n";
    out << summaryLine(outcome, platform.clock.seconds() - startedAt, status) << std::endl;
    return status;
}

} // namespace korvo
