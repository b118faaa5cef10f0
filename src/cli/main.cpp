#include "app/context.h"
#include "app/main_commands.h"
#include "cli/cli_options.h"
#include "cli/closed_output.h"
#include "cli/exit_status.h"
#include "cli/terminal_user_interface.h"
#include "platform/steady_clock.h"
#include "qt/qt_event_pump.h"
#include "qt/qt_serial_port.h"
#include "qt/serial_port_names.h"

#include <QCoreApplication>
#include <QLocale>

#include <filesystem>
#include <iostream>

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
    if (options.help) {
        std::cout << korvo::kCliHelp;
        return korvo::kExitSuccess;
    }
    if (options.listPorts) {
        std::cout << korvo::portListText(korvo::QtSerialPortEnumerator{});
        return korvo::kExitSuccess;
    }

    korvo::SteadyClock clock;
    korvo::QtEventPump pump;
    korvo::QtSerialPort port;
    korvo::TerminalUserInterface ui(std::cout, std::cin, options.yes);
    if (::isatty(STDOUT_FILENO))
        ui.showProgressLine(clock);
    korvo::Context ctx(clock, pump, port, ui);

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
    std::cout << "ComPort: " << ctx.settings.ComPortNr << "  Interface: " << ctx.settings.InterfaceType << "\n";

    const korvo::UpdateButtonOutcome outcome = korvo::StartUpdate(ctx);
    const int status = korvo::exitStatusFor(outcome);
    if (const std::string line = korvo::firmwareNotChangedLine(outcome.run); !line.empty())
        std::cout << line << "\n";
    if (!outcome.run.failure.empty())
        std::cout << "Fehler: " << outcome.run.failure << "\n";
    std::cout << "Ende: " << status << "\n";
    return status;
}
