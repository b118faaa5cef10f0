#include "cli/cli_options.h"

namespace korvo {

const char* const kCliHelp =
    R"(korvoupd-cli - bringt einen LocoNet-Handregler (Firmware und Daten) mit einem Updatefile auf den neuen Stand

Aufruf: korvoupd-cli [Optionen]
        korvoupd-cli --list-ports

Führt dasselbe Update aus wie der Knopf "Update" von korvoupd. Ohne Optionen
gelten die Einstellungen von korvoupd; jede angegebene Option ersetzt ihren
Wert nur für diesen Aufruf und wird nicht gespeichert.

  --port PORT        Portnummer (COMn bzw. /dev/ttyS(n-1)) oder ein Gerätepfad wie /dev/ttyUSB0;
                     oder ein LocoNet-Server im Netz, der wie Interface-Typ 3 arbeitet:
                     lbserver://RECHNER[:PORT] (der LocoNet-Server eines Anlagenprogramms,
                     Port 1234) oder tcp://RECHNER:PORT (rohe LocoNet-Bytes, z. B. ser2net)
  --interface N      1 = Zentrale mit serieller Schnittstelle (wird auf LocoNet umgeschaltet),
                     3 = LocoNet-Interface mit 115200 Baud
  --package DATEI    die Indexdatei des Updatefiles (.KUP)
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

Ohne --yes wird jede Frage im Terminal gestellt und mit einer Zeile auf der
Standardeingabe beantwortet: j, ja, y oder yes heißen Ja, alles andere und das
Ende der Eingabe Nein.

Fortschritt und Ergebnis stehen auf der Standardausgabe, Meldungen, Fragen und
Fehler auf der Standardfehlerausgabe. In einem Terminal zeigen die Firmware-
Übertragung und das Laden der Daten eine Zeile, die sich fortschreibt (Phase,
Prozent oder Block, vergangene Zeit, Restzeit). Ist die Ausgabe kein Terminal
(eine Datei, eine Pipe), beginnt jede Zeile mit der Uhrzeit (HH:MM:SS). Am
Ende steht das Ergebnis in einem Satz ("Update erfolgreich: ..." oder "Update
fehlgeschlagen: ..., was zu tun ist"; mit --verify-only "Prüfung ..."), die
letzte Zeile beginnt mit "Zusammenfassung:" (Handregler, Version vorher und
nachher, geschriebene, unveränderte und ganz geprüfte Seiten bzw. gleiche und
abweichende Blöcke, Dauer, Ergebnis). Ein Updatefile, das fehlt oder
unvollständig ist, wird vor dem Öffnen des Ports abgelehnt (Rückgabewert 2). Wird die
Standardausgabe geschlossen (ein beendeter Pager), endet nur die Ausgabe, das
Update läuft zu Ende.

SIGINT (Strg-C), SIGTERM oder SIGHUP (das Terminal wurde geschlossen) hält
den Lauf sicher an: keine neue Anfrage geht
hinaus, die laufende darf enden, die Zentrale verlässt ihren Update-Modus, wenn
dieser Lauf sie hineingebracht hat, und der Port wird geschlossen. Die letzten
Zeilen nennen die Stelle; ein neuer Aufruf schließt das Update ab (nach einer
angehaltenen Firmware-Übertragung wartet der Handregler in seinem Bootloader).
Signale innerhalb von 2 s nach dem ersten gehören zum selben Anhalten; ein
späteres beendet das Programm sofort.

Rückgabewert:
  0    der Lauf kam zu seinem Ende und jeder Schritt gelang; auch wenn die
       Firmware blieb, wie sie war, weil der Handregler sie so nicht annimmt
       oder das Updatefile keine für ihn hat (eine Schlusszeile sagt es)
  1    jeder andere Fehler (der Handregler antwortet nicht, eine Seite misslang, ...)
  2    falsche Optionen, ein Updatefile, das fehlt oder unvollständig ist, ein
       Port, der sich nicht öffnen lässt (oder ein Server, der nicht erreichbar
       ist), oder ein Interface, das nicht startet
  3    abgelehnt (mit Nein beantwortet)
  129  durch SIGHUP angehalten
  130  durch SIGINT oder SIGTERM angehalten
Mit --verify-only: 0, wenn alles dem Updatefile gleicht, 1, wenn etwas abweicht
oder nicht gelesen werden kann; 2, 3, 129 und 130 wie oben.
)";

namespace {

// One option: its names, whether it takes a value, and what it sets.
struct OptionRule {
    const char* name;
    const char* shortName;  // nullptr: none
    bool takesValue;
    void (*apply)(CliOptions& options, const std::string& value);
    // For an option with a value: false with a message when the value is not accepted.
    bool (*accepts)(const std::string& value, std::string& error) = nullptr;
};

bool interfaceTypeAccepted(const std::string& value, std::string& error)
{
    // Type 2 has no start-up: a run with it would only say that no interface is chosen.
    if (value == "1" || value == "3")
        return true;
    error = "--interface nimmt 1 oder 3";
    return false;
}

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
    {"--quiet", "-q", false, [](CliOptions& o, const std::string&) { o.verbosity = Verbosity::Quiet; }},
    {"--verbose", "-v", false, [](CliOptions& o, const std::string&) { o.verbosity = Verbosity::Verbose; }},
    {"--list-ports", nullptr, false, [](CliOptions& o, const std::string&) { o.listPorts = true; }},
    {"--version", nullptr, false, [](CliOptions& o, const std::string&) { o.version = true; }},
    {"--help", "-h", false, [](CliOptions& o, const std::string&) { o.help = true; }},
};

const OptionRule* ruleFor(const std::string& argument)
{
    for (const OptionRule& rule : kRules) {
        if (argument == rule.name || (rule.shortName && argument == rule.shortName))
            return &rule;
    }
    return nullptr;
}

} // namespace

bool parseCliOptions(const std::vector<std::string>& arguments, CliOptions& options, std::string& error)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const OptionRule* rule = ruleFor(argument);
        if (!rule) {
            error = "Unbekannte Option: " + argument;
            return false;
        }
        std::string value;
        if (rule->takesValue) {
            if (i + 1 >= arguments.size()) {
                error = argument + " braucht einen Wert";
                return false;
            }
            value = arguments[++i];
            if (rule->accepts && !rule->accepts(value, error))
                return false;
        }
        rule->apply(options, value);
    }
    if (options.noVerify && options.verifyOnly) {
        error = "--no-verify und --verify-only schließen einander aus";
        return false;
    }
    return true;
}

} // namespace korvo
