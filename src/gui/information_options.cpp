/*
 * Answers the help and version options from the argument list alone, writing to the caller's
 * stream; the returned bool says whether one was answered.
 */
#include "gui/information_options.h"

#include "app/edition.h"

#include <ostream>

namespace korvo {

// Printed exactly as laid out here, final line break included. Inside the text, a closing
// parenthesis directly followed by a double quote would end the literal.
const char* const kWindowHelp =
    R"(korvoupd - bringt einen LocoNet-Handregler (Firmware und Daten) mit einem Updatefile auf den neuen Stand

Aufruf: korvoupd [--settings DATEI] [--log DATEI]
        korvoupd --version | --help

Das Fenster zeigt den Port, die Versionen des Updatefiles, den Knopf "Update",
die Statuszeile und den Fortschritt; im Menü "Datei" stehen "Update-Datei",
"Prüfen", "Einstellungen" und "Beenden".

  --settings DATEI   die Einstellungen (und die Gerätekonstanten daneben) aus DATEI
                     lesen und dorthin schreiben, statt der des Programms
  --log DATEI        ein Protokoll für den Support in DATEI schreiben (sonst
                     TrafficLog= im Abschnitt [Support] der .ini-Datei)
  -v, --version      die Version ausgeben und enden
  -h, --help         dieser Text

Dasselbe Update ohne Fenster: korvoupd-cli (korvoupd-cli --help).
)";

// The first information option from the left wins: `--version --help` prints only the version.
// Unknown arguments are passed over without a message, and an empty list gives false.
bool serveWindowInformationOptions(const std::vector<std::string>& arguments, std::ostream& out)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The value of --settings or --log may look like anything: it is no option.
        if (argument == "--settings" || argument == "--log") {
            // So `--log --help` prints nothing and gives false. With no value following, the index
            // just runs past the end and the loop stops.
            ++i;
            continue;
        }
        // `-?` and `--help-all` get the same text, which doesn't list them.
        if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all") {
            out << kWindowHelp;
            return true;
        }
        if (argument == "-v" || argument == "--version") {
            const ProgramVersion version;
            out << "korvoupd " << version.major << "." << version.minor << "." << version.revision << "\n";
            return true;
        }
    }
    return false;
}

} // namespace korvo
