// korvoupd: the windowed program.

#include "app/context.h"
#include "app/edition.h"
#include "app/main_commands.h"
#include "app/settings.h"
#include "gui/main_win.h"
#include "gui/qt_user_interface.h"
#include "platform/steady_clock.h"
#include "qt/qt_event_pump.h"
#include "qt/qt_serial_port.h"
#include "upload/char_table.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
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
    parser.process(app);

    korvo::SteadyClock clock;
    korvo::QtEventPump pump;
    korvo::QtSerialPort port;
    korvo::QtUserInterface ui;
    korvo::Context ctx(clock, pump, port, ui, korvo::editionFor(korvo::buildEditionCode()));
    ctx.programFolder = QCoreApplication::applicationDirPath().toStdString();
    // Version labels use the user's decimal separator (1,5 on a German system).
    if (const QString point = QLocale().decimalPoint(); point.size() == 1 && point[0].unicode() < 0x80)
        ctx.decimalSeparator = static_cast<char>(point[0].unicode());
    ctx.settingsPath = parser.isSet(settingsOption)
                           ? parser.value(settingsOption).toStdString()
                           : korvo::joinPath(korvo::settingsFolder(ctx.programFolder), ctx.edition.ConfigFileName);

    // The window applies the edition's captions as it is built; it is shown
    // before anything is read so that boxes of the start-up have their parent.
    korvo::MainWin window(ctx);
    ui.attach(&window);
    window.show();
    korvo::InitCharTable();
    korvo::Startup(ctx);
    return app.exec();
}
