// korvoupd: the windowed program.

#include "app/context.h"
#include "app/device_constants.h"
#include "app/edition.h"
#include "app/main_commands.h"
#include "app/program.h"
#include "app/settings.h"
#include "app/traffic_log.h"
#include "app/traffic_log_setting.h"
#include "connection/network_port.h"
#include "connection/serial_or_network_port.h"
#include "gui/information_options.h"
#include "gui/main_win.h"
#include "gui/qt_user_interface.h"
#include "platform/steady_clock.h"
#include "qt/qt_event_pump.h"
#include "qt/qt_host_resolver.h"
#include "qt/qt_serial_port.h"
#include "qt/qt_tcp_stream.h"
#include "upload/char_table.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <iostream>

int main(int argc, char* argv[])
{
    // Help and version need no display: served before the window system starts.
    if (korvo::serveWindowInformationOptions(std::vector<std::string>(argv + 1, argv + argc), std::cout))
        return 0;
    QApplication app(argc, argv);
    const korvo::ProgramVersion version;
    QApplication::setApplicationName(QStringLiteral("korvoupd"));
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision));

    // Another settings file than the program's own, e.g. for a trial run that
    // must not change a user's settings.
    // The program speaks German; so should Qt's own dialogs (file dialog),
    // where the translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Einstellungsdatei statt der des Programms."),
                                            QStringLiteral("FILE"));
    parser.addOption(settingsOption);
    const QCommandLineOption logOption(
        QStringLiteral("log"),
        QStringLiteral("Protokoll des LocoNet-Verkehrs, der Meldungen und der Statuszeile für den Support in FILE "
                       "schreiben (sonst TrafficLog= im Abschnitt [Support] der .ini-Datei)."),
        QStringLiteral("FILE"));
    parser.addOption(logOption);
    // Qt's own message for a wrong option is English: the program says it in German.
    if (!parser.parse(QCoreApplication::arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        std::cerr << "korvoupd: "
                  << (unknown.isEmpty() ? std::string("--settings und --log brauchen einen Wert")
                                        : "Unbekannte Option: " + unknown.join(QStringLiteral(", ")).toStdString())
                  << "\n(--help beschreibt die Optionen)\n";
        return 2;
    }

    korvo::SteadyClock clock;
    korvo::QtEventPump pump;
    // A serial port, or a LocoNet server on the network, by the port text.
    korvo::QtSerialPort serialPort;
    korvo::QtTcpStream tcpStream;
    korvo::NetworkPort networkPort(tcpStream, pump, korvo::qtResolveHost);
    korvo::SerialOrNetworkPort port(serialPort, networkPort);
    korvo::QtUserInterface ui;
    const korvo::Edition edition = korvo::editionFor(korvo::buildEditionCode());
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    const std::string settingsPath = parser.isSet(settingsOption)
                                         ? parser.value(settingsOption).toStdString()
                                         : korvo::joinPath(korvo::settingsFolder(programFolder), edition.ConfigFileName);

    // The traffic log for support: the option, or the setting beside the settings file.
    const std::string logPath = parser.isSet(logOption)
                                    ? parser.value(logOption).toStdString()
                                    : korvo::ReadTrafficLogSetting(korvo::deviceConstantsPathFor(settingsPath));
    korvo::Program program(clock, pump, port, ui, logPath,
                           "korvoupd " + QApplication::applicationVersion().toStdString(), edition);
    program.takeNotesOf(networkPort);
    korvo::Context& ctx = program.ctx;
    ctx.programFolder = programFolder;
    // Version labels use the user's decimal separator (1,5 on a German system).
    if (const QString point = QLocale().decimalPoint(); point.size() == 1 && point[0].unicode() < 0x80)
        ctx.decimalSeparator = static_cast<char>(point[0].unicode());
    ctx.settingsPath = settingsPath;

    // The window applies the edition's captions as it is built; it is shown
    // before anything is read so that boxes of the start-up have their parent.
    korvo::MainWin window(ctx);
    window.setBeforeAbort([&program] {
        if (korvo::TrafficLog* log = program.log())
            log->flush();
    });
    ui.attach(&window);
    window.show();
    if (program.logFailed())
        ctx.ui.messageBox("Das Protokoll kann nicht geschrieben werden:\r" + logPath + "\r(" + program.logError() + ")", "Achtung!",
                          korvo::Buttons::Ok, korvo::Icon::Critical);
    korvo::InitCharTable();
    korvo::Startup(ctx);
    return app.exec();
}
