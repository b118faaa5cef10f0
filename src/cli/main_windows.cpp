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
#include "win/win_tcp_stream.h"

#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <iostream>

namespace {

// The arguments as the user typed them, in UTF-8 (argv would be in the ANSI
// code page and lose every character outside it).
std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(korvo::utf8FromPath(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

std::string programFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return korvo::utf8FromPath(std::filesystem::path(path).parent_path());
}

// Version labels use the user's decimal separator (1,5 on a German system).
char decimalSeparator()
{
    wchar_t point[4] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, point, 4) == 2 && point[0] < 0x80)
        return static_cast<char>(point[0]);
    return '.';
}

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
    if (!korvo::parseCliOptions(utf8Arguments(), options, error)) {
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
    platform.programFolder = programFolder();
    platform.decimalSeparator = decimalSeparator();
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
