#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/closed_output.h"
#include "cli/exit_status.h"
#include "cli/stop_signals.h"
#include "connection/network_port.h"
#include "connection/serial_or_network_port.h"
#include "platform/steady_clock.h"
#include "qt/qt_event_pump.h"
#include "qt/qt_host_resolver.h"
#include "qt/qt_serial_port.h"
#include "qt/qt_tcp_stream.h"
#include "qt/serial_port_names.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSocketNotifier>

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
    if (korvo::serveInformationOptions(options, "korvoupd-cli", std::cout,
                                       [] { return korvo::portListText(korvo::QtSerialPortEnumerator{}); }))
        return korvo::kExitSuccess;

    korvo::SteadyClock clock;
    korvo::QtEventPump pump;
    // A serial port, or a LocoNet server on the network, by the port text.
    korvo::QtSerialPort serialPort;
    korvo::QtTcpStream tcpStream;
    korvo::NetworkPort networkPort(tcpStream, pump, korvo::qtResolveHost);
    korvo::SerialOrNetworkPort port(serialPort, networkPort);
    korvo::CliPlatform platform{clock, pump, port, std::cout, std::cerr, std::cin};
    platform.networkPort = &networkPort;
    platform.programFolder = QCoreApplication::applicationDirPath().toStdString();
    platform.windowProgram = korvo::windowProgramBeside(platform.programFolder);
    // Version labels use the user's decimal separator (1,5 on a German system).
    if (const QString point = QLocale().decimalPoint(); point.size() == 1 && point[0].unicode() < 0x80)
        platform.decimalSeparator = static_cast<char>(point[0].unicode());
    platform.outputIsTerminal = ::isatty(STDOUT_FILENO) != 0;
    platform.errorIsTerminal = ::isatty(STDERR_FILENO) != 0;

    // SIGINT, SIGTERM and SIGHUP, announced from the event loop.
    struct SignalWatch {
        explicit SignalWatch(korvo::StopRequest& stop)
            : handlers(stop), notifier(handlers.wakeDescriptor(), QSocketNotifier::Read)
        {
        }
        korvo::StopSignals handlers;
        QSocketNotifier notifier;
    };
    std::shared_ptr<SignalWatch> watch;
    platform.watchStops = [&watch](korvo::StopRequest& stop, std::function<void(const char*)> announce) {
        watch = std::make_shared<SignalWatch>(stop);
        watch->notifier.setEnabled(watch->handlers.installed());
        QObject::connect(&watch->notifier, &QSocketNotifier::activated, [w = watch.get(), announce] {
            announce(korvo::stopSignalName(w->handlers.takeSignal()));
        });
        return std::shared_ptr<void>(watch);
    };
    platform.firstStop = [&watch] {
        korvo::FirstStop first;
        if (watch) {
            const int signal = watch->handlers.takeSignal();
            first.name = korvo::stopSignalName(signal);
            first.exitStatus = korvo::stopExitStatus(signal);
        }
        return first;
    };
    return korvo::runCommandLineUpdate(options, "korvoupd-cli", platform);
}
