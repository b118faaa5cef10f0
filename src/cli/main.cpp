#include "app/context.h"
#include "app/main_commands.h"
#include "app/run_progress.h"
#include "app/traffic_log_session.h"
#include "cli/cli_options.h"
#include "cli/closed_output.h"
#include "cli/exit_status.h"
#include "cli/run_summary.h"
#include "cli/stop_report.h"
#include "cli/stop_signals.h"
#include "cli/terminal_user_interface.h"
#include "cli/time_stamped_output.h"
#include "connection/network_port.h"
#include "connection/serial_or_network_port.h"
#include "platform/steady_clock.h"
#include "qt/qt_event_pump.h"
#include "qt/qt_serial_port.h"
#include "qt/qt_tcp_stream.h"
#include "qt/serial_port_names.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSocketNotifier>

#include <filesystem>
#include <iostream>
#include <memory>

#include <unistd.h>

int main(int argc, char* argv[])
{
    korvo::keepRunningWhenOutputCloses();
    QCoreApplication app(argc, argv);

    korvo::CliOptions options;
    std::string error;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!korvo::parseCliOptions(arguments, options, error)) {
        std::cerr << "korvoupd-cli: " << error << "\n(--help beschreibt die Optionen)\n";
        return korvo::kExitBadStart;
    }
    const korvo::ProgramVersion version;
    const std::string program = "korvoupd-cli " + std::to_string(version.major) + "." +
                                std::to_string(version.minor) + "." + std::to_string(version.revision);
    if (options.help) {
        std::cout << korvo::kCliHelp;
        return korvo::kExitSuccess;
    }
    if (options.version) {
        std::cout << program << "\n";
        return korvo::kExitSuccess;
    }
    if (options.listPorts) {
        std::cout << korvo::portListText(korvo::QtSerialPortEnumerator{});
        return korvo::kExitSuccess;
    }

    korvo::SteadyClock clock;
    korvo::QtEventPump pump;
    // A serial port, or a LocoNet server on the network, by the port text.
    korvo::QtSerialPort serialPort;
    korvo::QtTcpStream tcpStream;
    korvo::NetworkPort networkPort(tcpStream, pump);
    korvo::SerialOrNetworkPort port(serialPort, networkPort);
    // Output into a file or a pipe is read later: each line says when it came.
    std::unique_ptr<korvo::TimeStampedOutput> stampedOut;
    std::unique_ptr<korvo::TimeStampedOutput> stampedErr;
    std::streambuf* const coutBuffer = std::cout.rdbuf();
    std::streambuf* const cerrBuffer = std::cerr.rdbuf();
    const bool outputIsTerminal = ::isatty(STDOUT_FILENO) != 0;
    if (!outputIsTerminal) {
        stampedOut = std::make_unique<korvo::TimeStampedOutput>(coutBuffer);
        std::cout.rdbuf(stampedOut.get());
    }
    if (::isatty(STDERR_FILENO) == 0) {
        stampedErr = std::make_unique<korvo::TimeStampedOutput>(cerrBuffer);
        std::cerr.rdbuf(stampedErr.get());
    }
    struct RestoreStreams {
        std::streambuf* out;
        std::streambuf* err;
        ~RestoreStreams()
        {
            std::cout.flush();
            std::cerr.flush();
            std::cout.rdbuf(out);
            std::cerr.rdbuf(err);
        }
    } restoreStreams{coutBuffer, cerrBuffer};

    korvo::TerminalUserInterface terminal(std::cout, std::cerr, std::cin, options.yes, options.verbosity);
    if (outputIsTerminal && options.verbosity != korvo::Verbosity::Quiet)
        terminal.showProgressLine(clock);
    const double startedAt = clock.seconds();
    korvo::TrafficLogSession trafficLog(terminal);
    if (options.logFile) {
        if (!trafficLog.open(*options.logFile, clock, program, error)) {
            std::cerr << "korvoupd-cli: Protokoll kann nicht geschrieben werden: " << *options.logFile << " (" << error
                      << ")\n";
            return korvo::kExitBadStart;
        }
    }
    korvo::RunProgressTracker progress(trafficLog.ui(), clock);
    korvo::Context ctx(clock, pump, port, progress);
    progress.watch(&ctx.package, &ctx.device.VerifyData);
    trafficLog.watch(ctx.link);
    networkPort.setNoteHandler([&trafficLog](const std::string& text) {
        if (korvo::TrafficLog* log = trafficLog.log())
            log->note(text);
    });

    // SIGINT, SIGTERM and SIGHUP: the run starts no new request and ends as
    // after a failure, with the command station switched back and the port closed.
    korvo::StopRequest stop;
    korvo::StopSignals stopSignals(stop);
    ctx.link.setStopRequest(&stop);
    int stopSignal = 0;
    QSocketNotifier stopNotifier(stopSignals.wakeDescriptor(), QSocketNotifier::Read);
    stopNotifier.setEnabled(stopSignals.installed());
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        const bool first = stopSignal == 0;
        stopSignal = stopSignals.takeSignal();
        if (!first)
            return;
        std::cerr << "\n" << korvo::stopSignalName(stopSignal)
                  << ": das Update wird angehalten, sobald die laufende Anfrage beendet ist (ein weiteres Signal "
                     "nach mehr als 2 s beendet sofort) ..."
                  << std::endl;
        if (korvo::TrafficLog* log = trafficLog.log()) {
            log->note(std::string("stop requested (") + korvo::stopSignalName(stopSignal) + ")");
            log->flushEveryLine();
        }
    });

    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    ctx.programFolder = programFolder;
    // Version labels use the user's decimal separator (1,5 on a German system).
    if (const QString point = QLocale().decimalPoint(); point.size() == 1 && point[0].unicode() < 0x80)
        ctx.decimalSeparator = static_cast<char>(point[0].unicode());
    ctx.settingsPath = options.settingsFile
                           ? *options.settingsFile
                           : korvo::joinPath(korvo::settingsFolder(programFolder), ctx.edition.ConfigFileName);

    port.setReceiveHandler([&ctx] { ctx.link.receiveWaitingBytes(); });

    if (options.package) {
        std::error_code fsError;
        if (!std::filesystem::is_regular_file(*options.package, fsError)) {
            std::cerr << "korvoupd-cli: Updatefile nicht vorhanden: " << *options.package << "\n";
            return korvo::kExitBadStart;
        }
    }
    const bool quiet = options.verbosity == korvo::Verbosity::Quiet;
    if (options.verbosity == korvo::Verbosity::Verbose) {
        // Each request that fails after its retries, where it failed, as it happens.
        const auto printFailure = [](const std::string& failure) {
            std::cerr << "Anfrage fehlgeschlagen: " << failure << "\n";
        };
        ctx.bootLoader.failures().setObserver(printFailure);
        ctx.station.failures().setObserver(printFailure);
    }
    if (!quiet)
        std::cout << ctx.edition.windowCaption << "\n";
    // Options replace the settings' values for this run only.
    korvo::Startup(ctx, [&options](korvo::Settings& settings) {
        if (options.port)
            settings.ComPortNr = *options.port;
        if (options.interfaceType)
            settings.InterfaceType = *options.interfaceType;
        if (options.package)
            settings.UpdateFile = *options.package;
    });
    ctx.settingsPath.clear(); // this program never writes the settings
    if (options.noVerify)
        ctx.device.VerifyData = false;
    if (!quiet)
        std::cout << "ComPort: " << ctx.settings.ComPortNr << "  Interface: " << ctx.settings.InterfaceType << "\n";

    if (options.verifyOnly) {
        const korvo::VerifyButtonOutcome checked = korvo::StartVerify(ctx);
        for (const auto& line : checked.check.lines)
            std::cout << line << "\n";
        int status = korvo::exitStatusFor(checked);
        if (status == korvo::kExitInterrupted) {
            status = korvo::stopExitStatus(stopSignals.takeSignal());
            std::cout << "Angehalten durch " << korvo::stopSignalName(stopSignals.takeSignal()) << ": "
                      << checked.check.entry.failure << "\n";
        } else if (!checked.check.entry.failure.empty()) {
            std::cerr << "Fehler: " << checked.check.entry.failure << "\n";
        }
        std::cout << "Ende: " << status << "\n";
        return status;
    }

    korvo::UpdateButtonOutcome outcome = korvo::StartUpdate(ctx);
    // A signal that came while a question waited for its answer ended it with No.
    if (stop.requested() && korvo::exitStatusFor(outcome) != korvo::kExitSuccess)
        outcome.run.stopped = true;
    int status = korvo::exitStatusFor(outcome);
    if (status == korvo::kExitInterrupted)
        status = korvo::stopExitStatus(stopSignals.takeSignal());
    if (const std::string line = korvo::firmwareNotChangedLine(outcome.run); !line.empty())
        std::cout << line << "\n";
    if (outcome.run.stopped) {
        std::cout << korvo::stoppedRunText(outcome.run, korvo::stopSignalName(stopSignals.takeSignal()));
    } else if (const std::string failure = korvo::failureLine(outcome); !failure.empty()) {
        std::cerr << "Fehler: " << failure << "\n";
        if (options.verbosity == korvo::Verbosity::Verbose && !outcome.run.failure.empty())
            std::cerr << "Fehlerstelle: " << outcome.run.failure << "\n";
    }
    std::cerr.flush();
    std::cout << korvo::summaryLine(outcome, clock.seconds() - startedAt, status) << std::endl;
    return status;
}
