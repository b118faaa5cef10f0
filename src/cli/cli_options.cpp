/*
 * Turns the command line into a CliOptions and builds the help text. Parsing runs on one table: an
 * argument is looked up by its exact name, takes the next argument as its value when its rule asks
 * for one, and the rule's function stores the result. Checks on combinations wait until the
 * arguments are all read, so the order of the options does not change their outcome. Help and port
 * names follow the system passed in, not the one the program is built for. Nothing is printed
 * here: errors go back to the caller as German sentences.
 */
#include "cli/cli_options.h"

#include "text/number_text.h"

#include <cctype>

namespace korvo {

namespace {

// The help in pieces: {WINDOW}, {TERMINAL}, {PORT}, {STOPS} and {STOP_STATUS} are the
// system's own forms.
constexpr const char* kHelpTemplate =
    R"(korvoupd-cli - bringt einen LocoNet-Handregler (Firmware und Daten) mit einem Updatefile auf den neuen Stand

Aufruf: korvoupd-cli [Optionen]
        korvoupd-cli --list-ports

Führt dasselbe Update aus wie der Knopf "Update" von {WINDOW}. Ohne Optionen
gelten die Einstellungen von {WINDOW}; jede angegebene Option ersetzt ihren
Wert nur für diesen Aufruf; mit --save wird sie gespeichert.

{PORT}                     oder ein LocoNet-Server im Netz, der wie Interface-Typ 3 arbeitet:
                     lbserver://RECHNER[:PORT] (der LocoNet-Server eines Anlagenprogramms,
                     Port 1234) oder tcp://RECHNER:PORT (rohe LocoNet-Bytes, z. B. ser2net)
  --interface N      1 = Zentrale mit serieller Schnittstelle (wird auf LocoNet umgeschaltet),
                     3 = LocoNet-Interface mit 115200 Baud
  --package DATEI    die Indexdatei des Updatefiles (.KUP)
  --save             die Werte von --port, --interface und --package in die Einstellungen
                     schreiben, wie es die "Einstellungen" von {WINDOW} tun (die übrigen
                     Werte bleiben), und enden; es läuft kein Update
  -y, --yes          jede Frage mit Ja beantworten und jede Meldung bestätigen; die Frage,
                     ob weiter auf den neu gestarteten Handregler gewartet werden soll,
                     höchstens dreimal mit Ja, dann mit Nein, damit ein Handregler, der
                     sich nie zurückmeldet, den Lauf beendet (nach etwa fünf Minuten)
  -q, --quiet        nur die Schlusszeilen und Fehler ausgeben
  -v, --verbose      auch jede fehlgeschlagene Anfrage, sobald sie fehlschlägt, und zu einem
                     Fehler die Stelle (Schritt, Block oder Seite, Befehl)
  --settings DATEI   die Einstellungen (und die Gerätekonstanten daneben) aus DATEI lesen
  --log DATEI        ein Protokoll für den Support in DATEI schreiben (wird ersetzt):
                     jede LocoNet-Meldung hin und zurück mit Zeit, Richtung, Bytes und
                     Gerätebefehl, jede Meldung mit ihrer Antwort, jede Statuszeile
  --no-verify        die Datenseiten schreiben, ohne sie zurückzulesen (wie VerifyData=0
                     in den Gerätekonstanten); die Firmware wird trotzdem zurückgelesen
  --write-all        jede Seite schreiben, auch eine, die schon enthält, was das Update
                     schreibt (wie WriteAll=1 in den Gerätekonstanten); sonst vergleicht
                     der Flash-Baustein jede Seite und eine gleiche bleibt, wie sie ist.
                     Geprüft wird jede geschriebene Seite so oder so
  --verify-only      nichts schreiben: die Firmware des Handreglers und jeden Datenblock,
                     den das Updatefile nennt, lesen und mit dem Updatefile vergleichen,
                     eine Zeile je Block ("Firmware: gleich", "Sprache Deutsch: 3 Bytes
                     abweichend, erste bei 0x120045"); ein Handregler, dessen Firmware
                     gleich ist, wird wie nach einem Update neu gestartet, die Zentrale
                     zurückgeschaltet
  --list-ports       die gefundenen seriellen Ports auflisten (Pfad, Gerät, Hersteller,
                     USB-Kennung) und enden
  --version          die Version ausgeben und enden
  -h, --help         dieser Text

Ohne --yes wird jede Frage im {TERMINAL} gestellt und mit einer Zeile auf der
Standardeingabe beantwortet: j, ja, y oder yes heißen Ja, alles andere und das
Ende der Eingabe Nein.

Fortschritt und Ergebnis stehen auf der Standardausgabe, Meldungen, Fragen und
Fehler auf der Standardfehlerausgabe. In einem {TERMINAL} zeigen die Firmware-
Übertragung und das Laden der Daten eine Zeile, die sich fortschreibt (Phase,
Prozent oder Block, vergangene Zeit, Restzeit). Ist die Ausgabe kein {TERMINAL}
(eine Datei, eine Pipe), beginnt jede Zeile mit der Uhrzeit (HH:MM:SS). Am
Ende steht das Ergebnis in einem Satz ("Update erfolgreich: ..." oder "Update
fehlgeschlagen: ..., was zu tun ist"; mit --verify-only "Prüfung ..."), die
letzte Zeile beginnt mit "Zusammenfassung:" (Handregler, Version vorher und
nachher, geschriebene, unveränderte und ganz geprüfte Seiten bzw. gleiche und
abweichende Blöcke, Dauer, Ergebnis). Ein Updatefile, das fehlt oder
unvollständig ist, wird vor dem Öffnen des Ports abgelehnt (Rückgabewert 2). Wird die
Standardausgabe geschlossen (ein beendeter Pager), endet nur die Ausgabe, das
Update läuft zu Ende.

{STOPS}
Rückgabewert:
  0    der Lauf kam zu seinem Ende und jeder Schritt gelang; auch wenn die
       Firmware blieb, wie sie war, weil der Handregler sie so nicht annimmt
       oder das Updatefile keine für ihn hat (eine Schlusszeile sagt es)
  1    jeder andere Fehler (der Handregler antwortet nicht, eine Seite misslang, ...)
  2    falsche oder fehlende Optionen, ein Updatefile, das fehlt oder unvollständig
       ist, ein Port, der sich nicht öffnen lässt (oder ein Server, der nicht
       erreichbar ist), oder ein Interface, das nicht startet
  3    abgelehnt (mit Nein beantwortet)
{STOP_STATUS}Mit --verify-only: 0, wenn alles dem Updatefile gleicht, 1, wenn etwas abweicht
oder nicht gelesen werden kann; 2, 3, 129 und 130 wie oben.
)";

// Ends with a line break because the template goes on right after {PORT} with the blanks that
// indent the next help line.
constexpr const char* kLinuxPort =
    "  --port PORT        Portnummer (COMn bzw. /dev/ttyS(n-1)) oder ein Gerätepfad wie /dev/ttyUSB0;\n";
constexpr const char* kWindowsPort =
    "  --port PORT        der COM-Port: seine Nummer (3 = COM3) oder sein Name (COM3);\n";

// The piece ends its own last line; the line break that follows {STOPS} in the template then makes
// the empty line before "Rückgabewert:".
constexpr const char* kLinuxStops = R"(SIGINT (Strg-C), SIGTERM oder SIGHUP (das Terminal wurde geschlossen) hält
den Lauf sicher an: keine neue Anfrage geht
hinaus, die laufende darf enden, die Zentrale verlässt ihren Update-Modus, wenn
dieser Lauf sie hineingebracht hat, und der Port wird geschlossen. Die letzten
Zeilen nennen die Stelle; ein neuer Aufruf schließt das Update ab (nach einer
angehaltenen Firmware-Übertragung wartet der Handregler in seinem Bootloader).
Signale innerhalb von 2 s nach dem ersten gehören zum selben Anhalten; ein
späteres beendet das Programm sofort.
)";

constexpr const char* kWindowsStops = R"(Strg+C, Strg+Untbr oder das Schließen des Konsolenfensters hält den Lauf
sicher an: keine neue Anfrage geht hinaus, die laufende darf enden, die
Zentrale verlässt ihren Update-Modus, wenn dieser Lauf sie hineingebracht hat,
und der Port wird geschlossen. Die letzten Zeilen nennen die Stelle; ein neuer
Aufruf schließt das Update ab (nach einer angehaltenen Firmware-Übertragung
wartet der Handregler in seinem Bootloader). Ein weiteres Strg+C innerhalb von
2 s nach dem ersten gehört zum selben Anhalten; ein späteres beendet das
Programm sofort. Nach dem Schließen des Konsolenfensters bleiben dafür nur
wenige Sekunden, bis Windows das Programm beendet.
)";

// Needs its closing line break: in the template "Mit --verify-only" follows the token directly and
// would otherwise run on behind the text for 130.
constexpr const char* kLinuxStopStatus =
    "  129  durch SIGHUP angehalten\n  130  durch SIGINT oder SIGTERM angehalten\n";
constexpr const char* kWindowsStopStatus =
    "  129  durch das Schließen des Konsolenfensters angehalten\n  130  durch Strg+C oder Strg+Untbr angehalten\n";

// Changes `text` in place. The token must not be empty: find would match it at any position and
// the loop would not come to an end.
void replaceAll(std::string& text, const std::string& token, const std::string& by)
{
    // The search goes on behind the inserted text, so a replacement that held its own token would
    // not be replaced again.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
        text.replace(at, token.size(), by);
}

} // namespace

std::string cliHelp(CliSystem system)
{
    // Any system other than Windows gets the Linux wording.
    const bool windows = system == CliSystem::Windows;
    std::string help = kHelpTemplate;
    // The long pieces go in before {TERMINAL} and {WINDOW}, so that either word used inside a
    // piece would still be filled in. The closing brace is part of the token, which keeps {STOPS}
    // and {STOP_STATUS} apart.
    replaceAll(help, "{PORT}", windows ? kWindowsPort : kLinuxPort);
    replaceAll(help, "{STOPS}", windows ? kWindowsStops : kLinuxStops);
    replaceAll(help, "{STOP_STATUS}", windows ? kWindowsStopStatus : kLinuxStopStatus);
    replaceAll(help, "{TERMINAL}", windows ? "Konsolenfenster" : "Terminal");
    replaceAll(help, "{WINDOW}", windows ? "korvoupd.exe" : "korvoupd");
    return help;
}

namespace {

// One option: its names, whether it takes a value, and what it sets.
struct OptionRule {
    // Compared whole, so "--port=3" matches nothing; the value has to be an argument of its own.
    const char* name;
    const char* shortName;  // nullptr: none
    bool takesValue;
    // A plain function pointer: the lambdas in the table can capture nothing and reach the options
    // only through the parameter. An option without a value is handed an empty string.
    void (*apply)(CliOptions& options, const std::string& value);
    // For an option with a value: false with a message when the value is not accepted.
    bool (*accepts)(const std::string& value, std::string& error) = nullptr;
};

// Compares the text, not a number: "03" or "3.0" is refused here, although the settings file's
// reader would take "3.0" as 3.
bool interfaceTypeAccepted(const std::string& value, std::string& error)
{
    // Type 2 has no start-up: a run with it would only say that no interface is chosen.
    if (value == "1" || value == "3")
        return true;
    error = "--interface nimmt 1 oder 3";
    return false;
}

// A row without the last entry has no check on its value. An option given twice keeps the later
// value, and --quiet and --verbose set the same field, so "-q -v" ends as Verbose. The help does
// not come from this table: a new row needs its own lines in kHelpTemplate.
const OptionRule kRules[] = {
    {"--port", nullptr, true, [](CliOptions& o, const std::string& v) { o.port = v; }},
    {"--interface", nullptr, true, [](CliOptions& o, const std::string& v) { o.interfaceType = v; },
     interfaceTypeAccepted},
    {"--package", nullptr, true, [](CliOptions& o, const std::string& v) { o.package = v; }},
    {"--settings", nullptr, true, [](CliOptions& o, const std::string& v) { o.settingsFile = v; }},
    {"--log", nullptr, true, [](CliOptions& o, const std::string& v) { o.logFile = v; }},
    {"--yes", "-y", false, [](CliOptions& o, const std::string&) { o.yes = true; }},
    {"--no-verify", nullptr, false, [](CliOptions& o, const std::string&) { o.noVerify = true; }},
    {"--write-all", nullptr, false, [](CliOptions& o, const std::string&) { o.writeAll = true; }},
    {"--verify-only", nullptr, false, [](CliOptions& o, const std::string&) { o.verifyOnly = true; }},
    {"--save", nullptr, false, [](CliOptions& o, const std::string&) { o.save = true; }},
    {"--quiet", "-q", false, [](CliOptions& o, const std::string&) { o.verbosity = Verbosity::Quiet; }},
    {"--verbose", "-v", false, [](CliOptions& o, const std::string&) { o.verbosity = Verbosity::Verbose; }},
    {"--list-ports", nullptr, false, [](CliOptions& o, const std::string&) { o.listPorts = true; }},
    {"--version", nullptr, false, [](CliOptions& o, const std::string&) { o.version = true; }},
    {"--help", "-h", false, [](CliOptions& o, const std::string&) { o.help = true; }},
};

// The result points into the table and stays valid as long as the program runs; null means an
// unknown argument. Short options cannot be joined: "-qv" is not found.
const OptionRule* ruleFor(const std::string& argument)
{
    for (const OptionRule& rule : kRules) {
        if (argument == rule.name || (rule.shortName && argument == rule.shortName))
            return &rule;
    }
    return nullptr;
}

// "COM3", "com3", "COM03": the number 3; anything else as it was.
std::string comPortNumberOf(const std::string& port)
{
    // Three letters and at least one digit are needed, so "3" and "COM" come back unchanged. The
    // check also keeps the loop below within the text.
    if (port.size() < 4)
        return port;
    for (std::size_t i = 0; i < 3; ++i) {
        // toupper is undefined for negative values, which a plain char gives for the bytes of an
        // umlaut; hence the cast.
        if (std::toupper(static_cast<unsigned char>(port[i])) != "COM"[i])
            return port;
    }
    const std::string digits = port.substr(3);
    long long number = 0;
    // The digits are checked first, so "COM-3" and "COM 3" stay as they were, whatever
    // parseWholeNumber accepts. A number it refuses also leaves the port unchanged, and the text
    // then goes on as a name.
    if (digits.find_first_not_of("0123456789") != std::string::npos || !parseWholeNumber(digits, number))
        return port;
    return std::to_string(number);
}

} // namespace

// `arguments` must not hold the program's name, which would count as an unknown option. The first
// error ends the parse; `options` then keeps what the arguments before it have set, so it is only
// of use after true.
bool parseCliOptions(const std::vector<std::string>& arguments, CliOptions& options, std::string& error,
                     CliSystem system)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const OptionRule* rule = ruleFor(argument);
        if (!rule) {
            // This also holds after --help or --version: they only set a flag, and the arguments
            // behind them are still read.
            error = "Unbekannte Option: " + argument;
            return false;
        }
        std::string value;
        if (rule->takesValue) {
            // Only the end of the list counts as a missing value. The next argument is taken
            // whatever it looks like, also when it begins with a dash.
            if (i + 1 >= arguments.size()) {
                error = argument + " braucht einen Wert";
                return false;
            }
            // Steps over the value, so that the loop does not look it up as an option. With
            // "--port 3 -y", i goes from 0 to 1 here and the loop goes on with "-y" at 2.
            value = arguments[++i];
            // Asked before apply, so a refused value is not stored; the check has already written
            // `error`.
            if (rule->accepts && !rule->accepts(value, error))
                return false;
        }
        rule->apply(options, value);
    }
    // The first leaves out reading back, the second does nothing but read and compare.
    if (options.noVerify && options.verifyOnly) {
        error = "--no-verify und --verify-only schließen einander aus";
        return false;
    }
    // Asks whether an option was given, not what it holds. --interface has passed its own check by
    // now; --port and --package are taken as they are.
    if (options.save && !options.port && !options.interfaceType && !options.package) {
        error = "--save braucht --port, --interface oder --package";
        return false;
    }
    // The settings hold no verify choice, and a save runs nothing.
    if (options.save && (options.noVerify || options.verifyOnly || options.writeAll)) {
        // Names one option even when several are in the way: "--save --port 3 --verify-only
        // --write-all" reports --verify-only. The first two cannot both be set here, as the check
        // above has ruled that out.
        error = std::string("--save speichert nur --port, --interface und --package, nicht ") +
                (options.noVerify ? "--no-verify" : options.verifyOnly ? "--verify-only" : "--write-all");
        return false;
    }
    // Done here and not in the table, because the rules do not know the system. On Windows "com03"
    // becomes "3", the plain number a settings file may hold; elsewhere the text stays, be it a
    // number or a device path.
    if (system == CliSystem::Windows && options.port)
        options.port = comPortNumberOf(*options.port);
    return true;
}

} // namespace korvo
