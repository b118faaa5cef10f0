// korvoupd-cli for Windows: the command line on Win32 without Qt.
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/console_stop.h"
#include "cli/exit_status.h"
#include "connection/network_port.h"
#include "connection/serial_or_network_port.h"
#include "platform/steady_clock.h"
#include "qt/serial_port_names.h"
#include "text/utf8_path.h"
#include "win/win_event_pump.h"
#include "win/win_port_enumerator.h"
#include "win/win_serial_port.h"
#include "win/win_system.h"
#include "win/win_tcp_stream.h"

#include <windows.h>

#include <iostream>

namespace {

bool isConsole(DWORD standardHandle)
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(standardHandle), &mode) != 0;
}

} // namespace

int main()
{
    // Every text of the program is UTF-8; so are the console's, from here on.
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);

    korvo::CliOptions options;
    std::string error;
    if (!korvo::parseCliOptions(korvo::utf8Arguments(), options, error)) {
        std::cerr << "korvoupd-cli: " << error << "\n(--help beschreibt die Optionen)\n";
        return korvo::kExitBadStart;
    }
    if (korvo::serveInformationOptions(options, "korvoupd-cli", std::cout,
                                       [] { return korvo::portListText(korvo::WinSerialPortEnumerator{}); }))
        return korvo::kExitSuccess;

    korvo::SteadyClock clock;
    korvo::WinEventPump pump;
    // A COM port, or a LocoNet server on the network, by the port text.
    korvo::WinSerialPort serialPort(pump);
    korvo::WinTcpStream tcpStream(pump);
    korvo::NetworkPort networkPort(tcpStream, pump, korvo::winResolveHost);
    korvo::SerialOrNetworkPort port(serialPort, networkPort);
    korvo::CliPlatform platform{clock, pump, port, std::cout, std::cerr, std::cin};
    platform.networkPort = &networkPort;
    platform.programFolder = korvo::programFolder();
    platform.windowProgram = korvo::windowProgramBeside(platform.programFolder);
    platform.decimalSeparator = korvo::decimalSeparator();
    platform.outputIsTerminal = isConsole(STD_OUTPUT_HANDLE);
    platform.errorIsTerminal = isConsole(STD_ERROR_HANDLE);

    // Ctrl-C, Ctrl-Break and closing the console, announced from the event loop.
    std::shared_ptr<korvo::ConsoleStop> consoleStop;
    platform.watchStops = [&](korvo::StopRequest& stop, std::function<void(const char*)> announce) {
        consoleStop = std::make_shared<korvo::ConsoleStop>(stop);
        if (consoleStop->installed()) {
            pump.watch(consoleStop->wakeEvent(), [&consoleStop, announce] {
                announce(korvo::consoleStopName(consoleStop->take()));
            });
        }
        return std::shared_ptr<void>(consoleStop);
    };
    platform.firstStop = [&consoleStop] {
        const korvo::ConsoleStopKind kind = consoleStop ? consoleStop->take() : korvo::ConsoleStopKind::None;
        return korvo::FirstStop{korvo::consoleStopName(kind), korvo::consoleStopExitStatus(kind)};
    };
    const int status = korvo::runCommandLineUpdate(options, "korvoupd-cli", platform);
    if (consoleStop) {
        pump.unwatch(consoleStop->wakeEvent());
        std::cout.flush();
        consoleStop->finished();
    }
    return status;
}
