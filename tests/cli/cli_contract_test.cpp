// What the command line promises its users: options, which stream says what,
// time stamps in files and pipes, the closing summary and the exit status.
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "cli/run_summary.h"
#include "cli/terminal_user_interface.h"
#include "cli/time_stamped_output.h"
#include "demo_package.h"
#include "package_files.h"
#ifndef _WIN32
#include "pty_link.h"
#endif
#include "real_time_scheduler.h"
#include "simulator.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks the command line at two levels. The first tests call the parser, the help, the hint
// texts, the terminal interface and the summary directly, largely from tables with one row per
// case. Outside Windows, later tests start the built program through runProgram, which catches its
// two streams in files of a temporary folder and hands back their text with the exit status.
// Whatever the program talks to, a simulator or a silent pseudo-terminal, is driven by the test
// itself, one step per pass of the loop that waits for the child. Runs within one test share the
// folder, and so the settings that an earlier run saved.
extern char** environ;
#endif

namespace korvo::test {
namespace {

// A row that must be accepted is judged by its `check`, a row that must be refused by the exact
// error text. A new option needs a row for each of its spellings, since short and long forms are
// separate rows here.
TEST(CliOptionsTable, ParsesEveryOptionAndRefusesTheRest)
{
    // `check` is null in the refused rows and `error` keeps its default in the accepted ones; the
    // loop reads only the one that fits `accepted`.
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        std::function<bool(const CliOptions&)> check;
        const char* error = "";
    };
    const Case cases[] = {
        {{"-y"}, true, [](const CliOptions& o) { return o.yes; }},
        {{"--yes"}, true, [](const CliOptions& o) { return o.yes; }},
        {{"-q"}, true, [](const CliOptions& o) { return o.verbosity == Verbosity::Quiet; }},
        {{"--quiet"}, true, [](const CliOptions& o) { return o.verbosity == Verbosity::Quiet; }},
        {{"-v"}, true, [](const CliOptions& o) { return o.verbosity == Verbosity::Verbose; }},
        {{"--verbose"}, true, [](const CliOptions& o) { return o.verbosity == Verbosity::Verbose; }},
        {{}, true, [](const CliOptions& o) { return o.verbosity == Verbosity::Normal && !o.yes && !o.version; }},
        {{"--version"}, true, [](const CliOptions& o) { return o.version && !o.help; }},
        {{"-h"}, true, [](const CliOptions& o) { return o.help; }},
        {{"--help"}, true, [](const CliOptions& o) { return o.help; }},
        {{"--list-ports"}, true, [](const CliOptions& o) { return o.listPorts; }},
        {{"--port", "/dev/ttyUSB0", "--interface", "1", "--package", "a.kup", "--settings", "s.cfg", "--log", "l.txt"},
         true,
         [](const CliOptions& o) {
             // The values arrive as the text that was typed: the interface is compared with "1",
             // not with a number. All five options with a value stand in one row, which also shows
             // that they don't disturb each other.
             return *o.port == "/dev/ttyUSB0" && *o.interfaceType == "1" && *o.package == "a.kup" &&
                    *o.settingsFile == "s.cfg" && *o.logFile == "l.txt";
         }},
        // A value that looks like an option is still the value.
        {{"--port", "-q"}, true, [](const CliOptions& o) { return *o.port == "-q" && o.verbosity == Verbosity::Normal; }},
        {{"--interface", "4"}, false, nullptr, "--interface nimmt 1 oder 3"},
        {{"--interface", "2"}, false, nullptr, "--interface nimmt 1 oder 3"},
        {{"--port"}, false, nullptr, "--port braucht einen Wert"},
        {{"--frobnicate"}, false, nullptr, "Unbekannte Option: --frobnicate"},
        {{"-x"}, false, nullptr, "Unbekannte Option: -x"},
        {{"extra"}, false, nullptr, "Unbekannte Option: extra"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        // Fresh for each row, so that a flag or an error set by one row can't make the next one
        // pass.
        CliOptions options;
        std::string error;
        // ASSERT_EQ leaves the whole test at the first row whose acceptance is wrong, so the rows
        // after it are not tried. The joined arguments in the message tell which row it was.
        ASSERT_EQ(parseCliOptions(c.arguments, options, error), c.accepted) << joined << error;
        if (c.accepted)
            EXPECT_TRUE(c.check(options)) << joined;
        else
            EXPECT_EQ(error, c.error) << joined;
    }
}

// The system is passed in as an argument, so the port forms of Windows and Linux are both checked
// wherever the test runs.
TEST(CliOptionsTable, SaveAndThePortFormsOfEachSystem)
{
    struct Case {
        CliSystem system;
        std::vector<std::string> arguments;
        // Doing double duty keeps the rows short: "COM3" on Windows must be held as "3", while a
        // row with `accepted` false puts the full error text here.
        const char* port; // the port held, or the error
        bool accepted = true;
    };
    // On Windows COM plus digits shrinks to the bare number, in either case and without leading
    // zeros: com12 gives 12, COM03 gives 3. One wrong character (COM3x, COM-3) leaves the text as
    // it is, and Linux does not shorten COM3 at all. For --save, --settings and -y don't count as
    // something to save, and an option that can't be saved is refused by name, whether it stands
    // before or after --save.
    const Case cases[] = {
        {CliSystem::Windows, {"--port", "3"}, "3"},
        {CliSystem::Windows, {"--port", "COM3"}, "3"},
        {CliSystem::Windows, {"--port", "com12"}, "12"},
        {CliSystem::Windows, {"--port", "COM03"}, "3"},
        // Not a COM port's name: left for the port to refuse or to reach.
        {CliSystem::Windows, {"--port", "COM"}, "COM"},
        {CliSystem::Windows, {"--port", "COM3x"}, "COM3x"},
        {CliSystem::Windows, {"--port", "COM-3"}, "COM-3"},
        {CliSystem::Windows, {"--port", "lbserver://anlage:1234"}, "lbserver://anlage:1234"},
        {CliSystem::Linux, {"--port", "COM3"}, "COM3"},
        {CliSystem::Linux, {"--port", "/dev/ttyUSB0", "--save"}, "/dev/ttyUSB0"},
        {CliSystem::Windows, {"--save", "--port", "COM4"}, "4"},
        {CliSystem::Linux, {"--save"}, "--save braucht --port, --interface oder --package", false},
        {CliSystem::Linux,
         {"--save", "--settings", "s.cfg", "-y"},
         "--save braucht --port, --interface oder --package",
         false},
        {CliSystem::Linux,
         {"--save", "--port", "3", "--verify-only"},
         "--save speichert nur --port, --interface und --package, nicht --verify-only",
         false},
        {CliSystem::Windows,
         {"--no-verify", "--interface", "3", "--save"},
         "--save speichert nur --port, --interface und --package, nicht --no-verify",
         false},
        {CliSystem::Linux,
         {"--save", "--package", "a.kup", "--write-all"},
         "--save speichert nur --port, --interface und --package, nicht --write-all",
         false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        CliOptions options;
        std::string error;
        ASSERT_EQ(parseCliOptions(c.arguments, options, error, c.system), c.accepted) << joined << error;
        // In a refused row `port` holds the error, so the row must end here; the checks below
        // would compare that error with a port.
        if (!c.accepted) {
            EXPECT_EQ(error, c.port) << joined;
            continue;
        }
        EXPECT_EQ(options.port.value_or("(none)"), c.port) << joined;
        // The expected flag comes from the arguments themselves, so a new row needs no extra
        // column for it.
        const bool saves = std::find(c.arguments.begin(), c.arguments.end(), "--save") != c.arguments.end();
        EXPECT_EQ(options.save, saves) << joined;
    }
}

// Each system's help names its own forms and none of the other's.
TEST(CliHelp, IsGermanAndNamesEveryOptionInTheSystemsForms)
{
    // `holds` lists words that only this system's help must contain, `lacks` words of the other
    // system that must not slip in. Words common to both are in the loop below.
    struct Case {
        CliSystem system;
        std::vector<const char*> holds;
        std::vector<const char*> lacks;
    };
    // The pieces in `lacks` are short on purpose of matching widely: "SIG" catches SIGINT, SIGTERM
    // and SIGHUP at once. The semicolon in "von korvoupd;" ties the Linux text to the name without
    // .exe.
    const Case cases[] = {
        {CliSystem::Linux,
         {"/dev/ttyS(n-1)", "/dev/ttyUSB0", "SIGINT (Strg-C), SIGTERM oder SIGHUP", "129  durch SIGHUP angehalten",
          "Terminal", "von korvoupd;"},
         {"COM3", "Konsolenfenster", "korvoupd.exe", "Strg+Untbr"}},
        {CliSystem::Windows,
         {"(3 = COM3)", "sein Name (COM3)", "Strg+C, Strg+Untbr oder das Schließen des Konsolenfensters",
          "129  durch das Schließen des Konsolenfensters angehalten", "130  durch Strg+C oder Strg+Untbr angehalten",
          "jede Frage im Konsolenfenster", "von korvoupd.exe"},
         {"/dev/", "SIG", "Terminal"}},
    };
    for (const Case& c : cases) {
        const std::string help = cliHelp(c.system);
        SCOPED_TRACE(c.system == CliSystem::Windows ? "Windows" : "Linux");
        // rfind with position 0 can only match at the very start, so this means "begins with" and
        // doesn't search the rest of the text.
        EXPECT_EQ(help.rfind("korvoupd-cli - ", 0), 0u);
        // The test allows no opening brace anywhere in the help, so one that is meant literally in
        // a new help text would fail here too.
        EXPECT_EQ(help.find('{'), std::string::npos) << "a piece left out";
        for (const char* part :
             {"Aufruf:", "-y, --yes", "-q, --quiet", "-v, --verbose", "--version", "-h, --help", "--port",
              "--interface", "--package", "--save", "--write-all", "--settings", "--log", "--list-ports",
              "lbserver://RECHNER[:PORT]",
              "tcp://RECHNER:PORT", "Rückgabewert:", "Zusammenfassung:", "HH:MM:SS", "Standardfehlerausgabe"})
            EXPECT_NE(help.find(part), std::string::npos) << part;
        for (const char* part : c.holds)
            EXPECT_NE(help.find(part), std::string::npos) << part;
        for (const char* part : c.lacks)
            EXPECT_EQ(help.find(part), std::string::npos) << part;
        // A few telling English phrases stand for the whole text; an English sentence without one
        // of them would not be noticed here.
        for (const char* english : {"Usage", "Exit status", "this text", "answer every"})
            EXPECT_EQ(help.find(english), std::string::npos) << english;
    }
    // Without an argument the help must be that of the system the program was built for.
    EXPECT_EQ(cliHelp(), cliHelp(kNativeCliSystem));
}

// A run that lacks the interface or the port says which option to give, and
// sends the user to the window program's "Einstellungen" only where it is.
TEST(MissingSettings, NameTheOptionsToGive)
{
    // `windowProgram` is the name that the text may offer as the other way to set things; the rows
    // without one expect no word of "Einstellungen".
    struct Case {
        const char* what;
        const char* interfaceType;
        const char* port;
        CliSystem system;
        const char* windowProgram;
        std::vector<const char*> holds;
        std::vector<const char*> lacks;
    };
    // The interface counts as set for "1" and "3" here, while "0" and a word such as "LocoNet"
    // count as none. Each missing item has its own line, so a row with only one gap also checks
    // that the other item isn't mentioned.
    const Case cases[] = {
        {"all set", "3", "5", CliSystem::Windows, "korvoupd.exe", {}, {}},
        {"a network port", "1", "lbserver://anlage", CliSystem::Linux, "", {}, {}},
        {"nothing, window beside",
         "",
         "",
         CliSystem::Windows,
         "korvoupd.exe",
         {"korvoupd-cli: Kein Interface eingestellt: bitte --interface 1 oder 3 angeben (siehe --help)\n",
          "korvoupd-cli: Kein Port eingestellt: bitte --port angeben (3 oder COM3 für COM3, oder lbserver://RECHNER)\n",
          "Mit --save werden die Angaben in C:\\K\\KorvoUpd.cfg gespeichert",
          "Oder unter \"Einstellungen\" in korvoupd.exe einstellen.\n"},
         {}},
        {"no port, no window",
         "3",
         "",
         CliSystem::Windows,
         "",
         {"bitte --port angeben (3 oder COM3 für COM3"},
         {"--interface", "Einstellungen"}},
        {"interface 0 counts as none",
         "0",
         "3",
         CliSystem::Linux,
         "korvoupd",
         {"bitte --interface 1 oder 3", "in korvoupd einstellen"},
         {"Kein Port"}},
        {"interface text",
         "LocoNet",
         "/dev/ttyUSB0",
         CliSystem::Linux,
         "",
         {"Kein Interface eingestellt"},
         {"Kein Port", "Einstellungen"}},
        {"no port on Linux",
         "1",
         "",
         CliSystem::Linux,
         "",
         {"bitte --port angeben (eine Portnummer oder einen Gerätepfad wie /dev/ttyUSB0, oder lbserver://RECHNER)"},
         {"COM"}},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.InterfaceType = c.interfaceType;
        settings.ComPortNr = c.port;
        // The settings path is handed in only to be shown in the hint about --save, so the Linux
        // rows can use the same Windows path without harm to the result.
        const std::string text =
            missingSettingsText(settings, "korvoupd-cli", "C:\\K\\KorvoUpd.cfg", c.system, c.windowProgram);
        SCOPED_TRACE(c.what);
        // A row with nothing in `holds` means that nothing is missing, and then the text must be
        // wholly empty, not merely free of certain words.
        if (c.holds.empty()) {
            EXPECT_EQ(text, "");
        }
        for (const char* part : c.holds)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const char* part : c.lacks)
            EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

// The steps build on each other in one folder: first nothing is there, then the Windows file, then
// a folder with the Linux name. Each step asks for both systems where the answer could be mixed
// up.
TEST(WindowProgramBeside, IsNamedOnlyWhenItsFileIsThere)
{
    TempFolder folder;
    EXPECT_EQ(windowProgramBeside(folder.path(), CliSystem::Linux), "");
    EXPECT_EQ(windowProgramBeside(folder.path(), CliSystem::Windows), "");
    // Two bytes are enough, so for Windows the answer rests on the file being there and not on its
    // being a program that could run.
    std::ofstream(folder.file("korvoupd.exe")) << "MZ";
    EXPECT_EQ(windowProgramBeside(folder.path(), CliSystem::Windows), "korvoupd.exe");
    // The file with .exe lies in the folder by now, yet it must not count for Linux.
    EXPECT_EQ(windowProgramBeside(folder.path(), CliSystem::Linux), "");
    // A check for mere existence would accept this folder, as a path of that name is now there.
    std::filesystem::create_directory(folder.file("korvoupd"));
    EXPECT_EQ(windowProgramBeside(folder.path(), CliSystem::Linux), "") << "a folder is no program";
}

TEST(TimeStampedOutput, EveryLineBeginsWithTheTimeOfDay)
{
    // The stamping buffer writes into this string stream, and the clock is a lambda, so the
    // expected text is fixed to the second.
    std::ostringstream target;
    int calls = 0;
    // The first call yields 09:05:01 and each later one 09:05:02, which shows in the output which
    // call stamped which line.
    TimeStampedOutput stamped(target.rdbuf(), [&calls] { return ++calls == 1 ? "09:05:01" : "09:05:02"; });
    std::ostream out(&stamped);
    out << "Status: Start\n";
    // Three writes go into this one line and the line end comes with the next statement; only the
    // first write may fetch a stamp.
    out << "Firmware: " << 42 << "%";
    // A single write that ends one line, holds an empty line and begins another, so the buffer
    // must look for line ends inside a write and not only at its edges.
    out << " ...\n\nEnde";
    // The last line has no line end, so the flush makes sure that it has reached the target before
    // the comparison.
    out.flush();
    // The empty line has its stamp too, followed by the blank. Four lines begin here, "Status",
    // "Firmware", the empty one and "Ende", which gives the four calls counted below.
    EXPECT_EQ(target.str(), "09:05:01 Status: Start\n09:05:02 Firmware: 42% ...\n09:05:02 \n09:05:02 Ende");
    // The stamp is taken when a line begins, not when it ends.
    EXPECT_EQ(calls, 4);
    // Only the shape is checked, as the real time can't be foreseen. The first digit of the
    // seconds may be 6, which leaves room for a leap second.
    EXPECT_TRUE(std::regex_match(localTimeOfDay(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")));
}

// Boxes and questions go to the error stream, status lines and versions to
// the output; quiet keeps only what a failure or a question needs.
TEST(TerminalStreams, Table)
{
    // `act` makes a single call on a new interface; `out` and `err` are the complete text that
    // each stream must then hold, so a line on the wrong stream fails twice.
    struct Case {
        const char* what;
        Verbosity verbosity;
        bool autoYes;
        std::function<void(TerminalUserInterface&)> act;
        const char* out;
        const char* err;
    };
    // A carriage return inside a message becomes a line break. In quiet mode the icon alone
    // doesn't decide: the box "ComPort Fehler!" has no icon and is shown, while the "Achtung!" box
    // is critical and is dropped. A question is dropped when --yes answers it, and shown when it
    // really has to be asked.
    const Case cases[] = {
        {"status", Verbosity::Normal, false, [](TerminalUserInterface& ui) { ui.setStatus("Start"); },
         "Status: Start\n", ""},
        {"critical box", Verbosity::Normal, false,
         [](TerminalUserInterface& ui) { ui.messageBox("a\rb", "T", Buttons::Ok, Icon::Critical); }, "",
         "\n== [!] T ==\na\nb\n[OK]\n"},
        {"question", Verbosity::Normal, true,
         [](TerminalUserInterface& ui) { ui.messageBox("?", "Update", Buttons::YesNo, Icon::None); }, "",
         "\n== Update ==\n?\n[Ja/Nein] ja (--yes)\n"},
        {"version", Verbosity::Normal, false, [](TerminalUserInterface& ui) { ui.setFunkVersion("1,5"); },
         "Handregler - Version: 1,5\n", ""},
        {"quiet status", Verbosity::Quiet, false, [](TerminalUserInterface& ui) { ui.setStatus("Start"); }, "", ""},
        {"quiet version", Verbosity::Quiet, false, [](TerminalUserInterface& ui) { ui.setFunkVersion("1,5"); }, "",
         ""},
        {"quiet information", Verbosity::Quiet, false,
         [](TerminalUserInterface& ui) { ui.messageBox("ok", "Update 40250", Buttons::Ok, Icon::Information); }, "",
         ""},
        {"quiet failure", Verbosity::Quiet, false,
         [](TerminalUserInterface& ui) { ui.messageBox("kaputt", "Fehler", Buttons::Ok, Icon::Critical); }, "",
         "\n== [!] Fehler ==\nkaputt\n[OK]\n"},
        {"quiet port failure without icon", Verbosity::Quiet, false,
         [](TerminalUserInterface& ui) { ui.messageBox("x", "ComPort Fehler!", Buttons::Ok, Icon::None); }, "",
         "\n== ComPort Fehler! ==\nx\n[OK]\n"},
        {"quiet restart warning", Verbosity::Quiet, false,
         [](TerminalUserInterface& ui) {
             // Title, wording and padding are written out in full here; a shortened text might be
             // treated as an ordinary critical box and then be shown.
             ui.messageBox("     Das Update wird jetzt geladen!            \rBitte den Handregler nicht von LocoNet "
                           "trennen",
                           "Achtung!", Buttons::Ok, Icon::Critical);
         },
         "", ""},
        {"quiet answered question", Verbosity::Quiet, true,
         [](TerminalUserInterface& ui) { ui.messageBox("?", "Update", Buttons::YesNo, Icon::None); }, "", ""},
        {"quiet asked question", Verbosity::Quiet, false,
         [](TerminalUserInterface& ui) { ui.messageBox("?", "Update", Buttons::YesNo, Icon::None); }, "",
         "\n== Update ==\n?\n[Ja/Nein] \n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // Nothing can be read from it, so the question that is really asked meets the end of input
        // at once. That is why its expected text stops after the prompt and a line break.
        std::istringstream in;
        TerminalUserInterface ui(out, err, in, c.autoYes, c.verbosity);
        // The answer that messageBox returns is dropped by the rows, so this table covers the
        // printing only and not what a question yields.
        c.act(ui);
        EXPECT_EQ(out.str(), c.out) << c.what;
        EXPECT_EQ(err.str(), c.err) << c.what;
    }
}

TEST(SummaryLine, Table)
{
    // `set` changes only the fields that matter to the row; the others keep the defaults of a new
    // outcome, and the line has to cope with those.
    struct Case {
        const char* what;
        std::function<void(UpdateButtonOutcome&)> set;
        double seconds;
        int status;
        const char* line;
    };
    // The duration drops fractions and shows hours only when there are any: 137.4 s is 2:17, and
    // 3725 s is 3600 + 2 * 60 + 5, so 1:02:05. Without an article or an old version a dash stands
    // in their place, and without a new version the line says "unverändert".
    const Case cases[] = {
        {"firmware and data",
         [](UpdateButtonOutcome& o) {
             o.run.article = "40250";
             // The date after the number must not reach the line: "1.0 vom: 1.2.2020" is shown as
             // 1.0.
             o.run.versionBefore = "1.0 vom: 1.2.2020";
             o.run.versionAfter = "1.5";
             o.run.pagesWritten = 400;
             o.run.pagesUnchanged = 2;
             o.run.pagesVerified = 63;
         },
         137.4, kExitSuccess,
         "Zusammenfassung: Handregler 40250, Version 1.0 -> 1.5, Seiten geschrieben 400, unverändert 2, geprüft 63, "
         "Dauer 2:17, Ergebnis: erfolgreich (0)"},
        {"declined",
         [](UpdateButtonOutcome& o) {
             o.run.article = "40250";
             o.run.versionBefore = "1.5 vom: 18.10.16";
             // No new version is set in this row, so the summary must not invent one and says
             // "unverändert" after the arrow.
             o.run.declinedByUser = true;
         },
         12, kExitDeclined,
         "Zusammenfassung: Handregler 40250, Version 1.5 -> unverändert, Seiten geschrieben 0, unverändert 0, geprüft 0, "
         "Dauer 0:12, Ergebnis: abgelehnt (3)"},
        {"no answer", [](UpdateButtonOutcome& o) { o.run.handheldSilent = true; }, 29, kExitFailure,
         "Zusammenfassung: Handregler -, Version -, Seiten geschrieben 0, unverändert 0, geprüft 0, Dauer 0:29, "
         "Ergebnis: Fehler (1)"},
        {"unknown version", [](UpdateButtonOutcome& o) { o.run.article = "12345"; o.run.versionBefore = " ? "; }, 3,
         kExitFailure,
         "Zusammenfassung: Handregler 12345, Version ? -> unverändert, Seiten geschrieben 0, unverändert 0, geprüft 0, "
         "Dauer 0:03, Ergebnis: Fehler (1)"},
        {"port", [](UpdateButtonOutcome& o) { o.start = UpdateStart::PortFailed; }, 0, kExitBadStart,
         "Zusammenfassung: Handregler -, Version -, Seiten geschrieben 0, unverändert 0, geprüft 0, Dauer 0:00, "
         "Ergebnis: nicht gestartet (2)"},
        {"stopped", [](UpdateButtonOutcome& o) { o.run.stopped = true; }, 3725, kExitInterrupted,
         "Zusammenfassung: Handregler -, Version -, Seiten geschrieben 0, unverändert 0, geprüft 0, Dauer 1:02:05, "
         "Ergebnis: angehalten (130)"},
    };
    for (const Case& c : cases) {
        UpdateButtonOutcome outcome;
        c.set(outcome);
        // The status is handed over and not worked out from the outcome, so each row has to give a
        // status that goes with what `set` did.
        EXPECT_EQ(summaryLine(outcome, c.seconds, c.status), c.line) << c.what;
    }
    UpdateButtonOutcome port;
    // The start failure alone must be enough for the sentence; nothing in `run` is filled in.
    port.start = UpdateStart::PortFailed;
    EXPECT_EQ(failureLine(port), "Der Port lässt sich nicht öffnen oder das Interface startet nicht.");
}

// ---- the built program ----

#ifdef _WIN32
TEST(CommandLineContract, TheBuiltProgram)
{
    // Skipping keeps the test visible in the Windows results instead of letting it vanish from the
    // list.
    GTEST_SKIP() << "needs the simulator on a pseudo-terminal and posix_spawn; korvoupd-cli.exe runs whole "
                    "under Wine in cli_under_wine";
}
#else

// The status stays at -1 when the program could not be started, was ended by a signal or had to be
// killed. An exit status can't be negative, so a comparison with an expected one then fails.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
    int passes = 0;   // of `whileRunning`, 10 ms each at most
};

// Binary mode keeps "\r\n" as it is, which the comparison of saved settings depends on. A file
// that can't be opened reads as empty text.
std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs korvoupd-cli with standard output and error into files (not a
// terminal) and standard input empty. `whileRunning` drives whatever the
// program talks to, at most `maxPasses` times; false from it means trouble.
ProgramRun runProgram(const std::string& program, std::vector<std::string> arguments, const TempFolder& folder,
                      const std::function<bool()>& whileRunning = {}, int maxPasses = 6000)
{
    ProgramRun result;
    // The program's own path becomes argv[0]. This must come before the pointers are collected,
    // since inserting moves the strings and would leave older pointers dangling.
    arguments.insert(arguments.begin(), program);
    // The entries point into the strings of `arguments`, which is taken by value for this reason:
    // posix_spawn wants writable char pointers, and the strings must live until it returns.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    // Each run in a folder uses the same two files and truncates them, so the text is copied into
    // the result before another run can overwrite it.
    const std::string outPath = folder.file("stdout.txt");
    const std::string errPath = folder.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A question that is asked by mistake meets the end of input here instead of waiting for
    // somebody to type.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A file needs no reader while the program runs; with a pipe that is not emptied, a program
    // that writes much would block.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns the error number itself and takes the path as it stands, without a
    // search through PATH. The child gets the environment of the test.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    bool ended = false;
    // The limit is on passes, not on time: 6000 passes of at most 10 ms make about a minute.
    for (; result.passes < maxPasses && !ended; ++result.passes) {
        // A driver has to do its own short waiting, as the loop adds none; without a driver, the
        // poll on no descriptors is simply a sleep of 10 ms.
        if (whileRunning) {
            if (!whileRunning())
                break;
        } else {
            ::poll(nullptr, 0, 10);
        }
        // With WNOHANG the call returns 0 while the child runs and its pid once it has ended. That
        // also reaps the child, so it must not be waited for a second time.
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    // Reached on the pass limit or when the driver reports trouble. The second, blocking wait
    // collects the killed child so that no zombie stays behind; the status is left at -1.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        // A program that a signal ended fails the WIFEXITED check above and keeps -1.
        result.status = WEXITSTATUS(status);
    }
    // Read only after the child is gone, so the files hold all that it wrote. This also happens
    // after a kill, which leaves the output so far for the failure message.
    result.out = fileText(outPath);
    result.err = fileText(errPath);
    return result;
}

// The line end after the last line adds no empty entry, while empty lines in between are kept:
// "a\n\nb\n" gives three entries.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The dot doesn't match a line break, so this fits single lines from lines() and not a whole
// stream. The stamp has 8 characters and a blank follows, which is why the tests cut with
// substr(9) to get at the text.
const std::regex kStamp("[0-2][0-9]:[0-5][0-9]:[0-6][0-9] .*");

// Each test gets a new fixture object and with it a new, empty folder, so nothing saved by one
// test reaches another.
class CommandLineContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a build without the command line
        // shows skipped tests and not failures.
        if (::access(program.c_str(), X_OK) != 0)
            GTEST_SKIP() << program << " is not built";
    }

    // Options of a run with settings of its own (never the user's), and a
    // package of one text unless `more` names one: no run starts without.
    std::vector<std::string> runOptions(const std::string& port, std::vector<std::string> more = {}) const
    {
        // The settings path lies in the temporary folder. Interface and port are given as options,
        // so the run needs nothing from that file.
        std::vector<std::string> options{"--settings", folder.file("KorvoUpd.cfg"), "--interface", "3", "--port", port};
        // The small package is written only when it is needed; a second --package beside that of
        // `more` would leave it to the parser which one counts.
        if (std::find(more.begin(), more.end(), "--package") == more.end()) {
            writeTextFile(folder.file("mini/de.txt"), "01: EINS\r\n");
            writeTextFile(folder.file("mini/mini.kup"), "DEUTSCH=de.txt\r\n");
            options.insert(options.end(), {"--package", folder.file("mini/mini.kup")});
        }
        options.insert(options.end(), more.begin(), more.end());
        return options;
    }

    // Points into the build folder, so the program under test is the one from this build and not
    // an installed one.
    const std::string program = std::string(KORVO_BINARY_DIR) + "/src/korvoupd-cli";
    TempFolder folder;
};

TEST_F(CommandLineContract, OptionsThatEndAtOnce)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* outBegins;
        const char* errHolds;
    };
    const Case cases[] = {
        {{"--help"}, kExitSuccess, "korvoupd-cli - bringt einen LocoNet-Handregler", ""},
        {{"-h"}, kExitSuccess, "korvoupd-cli - bringt einen LocoNet-Handregler", ""},
        {{"--version"}, kExitSuccess, "korvoupd-cli 1.0.2\n", ""},
        {{"--frobnicate"}, kExitBadStart, "", "korvoupd-cli: Unbekannte Option: --frobnicate"},
        {{"--interface", "7"}, kExitBadStart, "", "--interface nimmt 1 oder 3"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(program, c.arguments, folder);
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.rfind(c.outBegins, 0), 0u) << run.out;
        // A row without an expected error demands an empty error stream, so a stray warning beside
        // the help or the version would be noticed.
        if (*c.errHolds)
            EXPECT_NE(run.err.find(c.errHolds), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, "");
    }
    // The table only looks at how the output begins; here it is compared as a whole, so nothing
    // may follow the version line.
    EXPECT_EQ(runProgram(program, {"--version"}, folder).out, "korvoupd-cli 1.0.2\n");
}

// --save writes the options given in the window's format, keeps the other
// values and runs nothing; a later run without options uses them.
TEST_F(CommandLineContract, SaveWritesTheOptionsGivenAndKeepsTheRest)
{
    // `before` and `after` are compared byte for byte, line ends included.
    struct Case {
        const char* before; // the file's bytes; nullptr: no file
        std::vector<std::string> options;
        const char* after;
    };
    // The file has three lines in a fixed order: package, interface, port. A value that is not
    // known keeps its line empty, so that the others stay in place: with only port and interface
    // given, the first line is blank. The third row has plain "\n" on the way in and must come out
    // with "\r\n".
    const Case cases[] = {
        {nullptr, {"--port", "/dev/ttyUSB1", "--interface", "3"}, "\r\n3\r\n/dev/ttyUSB1\r\n"},
        {"/pakete/alt.kup\r\n1\r\n4\r\n", {"--interface", "3"}, "/pakete/alt.kup\r\n3\r\n4\r\n"},
        {"/pakete/alt.kup\n1\n4\n", {"--port", "7"}, "/pakete/alt.kup\r\n1\r\n7\r\n"},
        {"",
         {"--package", "/pakete/neu.kup", "--port", "lbserver://anlage"},
         "/pakete/neu.kup\r\n\r\nlbserver://anlage\r\n"},
    };
    const std::string settings = folder.file("KorvoUpd.cfg");
    for (const Case& c : cases) {
        // Clears what the row before has saved, so that a null `before` really means that no file
        // exists. Removing a file that isn't there is no error.
        std::filesystem::remove(settings);
        if (c.before)
            std::ofstream(settings, std::ios::binary) << c.before;
        std::vector<std::string> arguments{"--save", "--settings", settings};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runProgram(program, arguments, folder);
        // The first option alone would not tell the rows apart, as --port comes first in two of
        // them; the options come in pairs, so the second entry exists.
        SCOPED_TRACE(c.options.front() + " " + c.options[1]);
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("Gespeichert in " + settings + ":\n", 0), 0u) << run.out;
        EXPECT_EQ(fileText(settings), c.after);
        // No temporary file may stay beside the settings after a successful save.
        EXPECT_FALSE(std::filesystem::exists(settings + ".tmp"));
    }
    // The folder "kein" does not exist, so the file can't be created. The options themselves are
    // valid, which is why a failure is expected and not a bad start.
    const ProgramRun refused =
        runProgram(program, {"--save", "--settings", folder.file("kein/Ordner.cfg"), "--port", "3"}, folder);
    EXPECT_EQ(refused.status, kExitFailure);
    EXPECT_NE(refused.err.find("Die Einstellungen konnten nicht gespeichert werden: " + folder.file("kein/Ordner.cfg")),
              std::string::npos)
        << refused.err;
}

TEST_F(CommandLineContract, AMissingInterfaceOrPortNamesTheOptionAndStartsNothing)
{
    const std::string settings = folder.file("KorvoUpd.cfg");
    std::ofstream(settings, std::ios::binary) << "";
    // With -y no question can hold up the run, so what stops it must be the missing settings.
    const ProgramRun run = runProgram(program, {"--settings", settings, "-y"}, folder);
    EXPECT_EQ(run.status, kExitBadStart);
    for (const char* part :
         {"korvoupd-cli: Kein Interface eingestellt: bitte --interface 1 oder 3 angeben",
          "korvoupd-cli: Kein Port eingestellt: bitte --port angeben", "Mit --save werden die Angaben in"})
        EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
    // The window program is built beside the command line.
    const bool windowBeside = ::access((std::string(KORVO_BINARY_DIR) + "/src/korvoupd").c_str(), X_OK) == 0;
    // Compares two truths instead of demanding the hint: the sentence must be there exactly when
    // the window program is, so the test also fits a build without it.
    EXPECT_EQ(run.err.find("Oder unter \"Einstellungen\" in korvoupd einstellen.") != std::string::npos, windowBeside)
        << run.err;
    EXPECT_EQ(run.out.find("Status: "), std::string::npos) << "no run started: " << run.out;

    // What --save stored is what the next run uses.
    ASSERT_EQ(runProgram(program,
                         {"--save", "--settings", settings, "--interface", "3", "--port", "/dev/korvo-no-such-port"},
                         folder)
                  .status,
              kExitSuccess);
    // The stored interface and port pass; the package, given by none, is next to be missed.
    const ProgramRun next = runProgram(program, {"--settings", settings, "-y"}, folder);
    // The status is the same as in the first run, so only the messages below show that the run has
    // come further this time.
    EXPECT_EQ(next.status, kExitBadStart);
    // This one word occurs in the complaint about the interface and in that about the port, so its
    // absence rules out both.
    EXPECT_EQ(next.err.find("eingestellt"), std::string::npos) << next.err;
    EXPECT_NE(next.err.find("Es ist kein Updatefile gewählt!"), std::string::npos) << next.err;
}

TEST_F(CommandLineContract, APortThatCannotBeOpenedIsNamedOnTheErrorStream)
{
    // `outLines` is the exact number of lines on standard output, but 0 stands for "more than
    // one", as the normal and verbose runs are not counted exactly.
    struct Case {
        std::vector<std::string> more;
        std::size_t outLines;
    };
    // Normal: caption, port line, status lines and the summary; quiet: the summary alone.
    for (const Case& c : {Case{{"-y"}, 0}, Case{{"-y", "-q"}, 1}, Case{{"-y", "-v"}, 0}}) {
        // runOptions adds a package, so the run is not stopped by a missing one before it gets to
        // the port.
        const ProgramRun run = runProgram(program, runOptions("/dev/korvo-no-such-port", c.more), folder);
        SCOPED_TRACE(c.more.back());
        EXPECT_EQ(run.status, kExitBadStart);
        EXPECT_NE(run.err.find("== ComPort Fehler! ==\n"), std::string::npos) << run.err;
        // The port named, what the system said in German, and what to check.
        EXPECT_NE(run.err.find("Den Port /dev/korvo-no-such-port gibt es nicht."), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Das Gerät oder die Datei gibt es nicht."), std::string::npos) << run.err;
        // The English system text must be replaced by the German sentence, not printed beside it.
        EXPECT_EQ(run.err.find("No such file"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Fehler: Der Port lässt sich nicht öffnen oder das Interface startet nicht."),
                  std::string::npos);
        EXPECT_EQ(run.out.find("ComPort Fehler!"), std::string::npos) << "boxes are not on standard output";
        const auto outLines = lines(run.out);
        // An assertion and not an expectation, because back() below needs at least one line.
        ASSERT_FALSE(outLines.empty());
        if (c.outLines)
            EXPECT_EQ(outLines.size(), c.outLines) << run.out;
        else
            EXPECT_GT(outLines.size(), 1u) << run.out;
        // Standard output is a file here and not a terminal, and each line in it has to carry its
        // own stamp.
        for (const auto& line : outLines)
            EXPECT_TRUE(std::regex_match(line, kStamp)) << line;
        // On the error stream a blank line may go without a stamp, which standard output is not
        // allowed above.
        for (const auto& line : lines(run.err))
            EXPECT_TRUE(line.empty() || std::regex_match(line, kStamp)) << line;
        // "Zusammenfassung: " is 17 characters long and begins right after the 9 of the stamp and
        // its blank.
        EXPECT_EQ(outLines.back().substr(9, 17), "Zusammenfassung: ");
        EXPECT_NE(outLines.back().find("Ergebnis: nicht gestartet (2)"), std::string::npos);
    }
}

// A whole firmware update against the simulator on a pseudo-terminal: quiet
// prints the verdict and the summary alone.
TEST_F(CommandLineContract, AQuietRunPrintsOnlyItsSummary)
{
    sim::DemoPackageOptions options;
    options.firmwareOnly = true;
    const sim::DemoPackage package = sim::writeDemoPackage(folder.file("package"), options);
    sim::RealTimeScheduler scheduler;
    sim::SimulatorConfig config;
    // After its restart the simulated handheld has to report the version of the package; otherwise
    // the new version would not match the 1.5 expected in both lines below.
    config.handheld.majorAfterRestart = package.major;
    config.handheld.minorAfterRestart = package.minor;
    sim::Simulator simulator(scheduler, config);
    // Created after the simulator and the scheduler that it is given, and so destroyed before
    // them.
    sim::PtyLink link(simulator, scheduler);
    std::string error;
    ASSERT_TRUE(link.open(error)) << error;

    // The driver moves the link on once per pass while the program runs; without it nothing would
    // answer the program. If it returns false, the run is cut off and the status check fails.
    const ProgramRun run = runProgram(program, runOptions(link.slavePath(), {"--package", package.indexPath, "-y", "-q"}),
                                      folder, [&link] { return link.pollOnce(0.01); });

    EXPECT_EQ(run.status, kExitSuccess) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // The verdict, then the summary.
    const auto outLines = lines(run.out);
    // The count must be right before the two lines are indexed.
    ASSERT_EQ(outLines.size(), 2u) << run.out;
    // Also guards the substr(9) that follows, which needs a line with a full stamp.
    ASSERT_TRUE(std::regex_match(outLines[0], kStamp)) << outLines[0];
    // The number of written pages may lie between 63 and 69, but none may be left unchanged. The
    // verdict has the arrow as a character of its own, while the summary writes "->".
    EXPECT_TRUE(std::regex_match(outLines[0].substr(9),
                                 std::regex("Update erfolgreich: Firmware [0-9]+\\.[0-9]+ \u2192 1\\.5, Daten geprüft "
                                            "\\(6[3-9] Seiten geschrieben, 0 unverändert\\)\\.")))
        << outLines[0];
    ASSERT_TRUE(std::regex_match(outLines[1], kStamp)) << outLines[1];
    // The duration is allowed in minutes and seconds only, so a run of an hour or more would not
    // match.
    EXPECT_TRUE(std::regex_match(outLines[1].substr(9),
                                 std::regex("Zusammenfassung: Handregler 40250, Version [0-9]+\\.[0-9]+ -> 1\\.5, Seiten "
                                            "geschrieben 6[3-9], unverändert 0, geprüft 6[3-9], Dauer [0-9]+:[0-5][0-9], "
                                            "Ergebnis: erfolgreich \\(0\\)")))
        << outLines[0];
}

// A pseudo-terminal that nobody answers: no message ever comes back. One box
// says what to check, and the run is over long before the handheld's 21
// acknowledgement attempts would be.
TEST_F(CommandLineContract, ALineThatEchoesNothingEndsWithOneBox)
{
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt have to come before the other end is opened; until then the slave is
    // locked.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
    const std::string slave = ::ptsname(master);
    // Held open here as well, as an interface's device stays while programs come and go.
    const int slaveHeld = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    // Stays open over both runs below, so that the line doesn't hang up when the first program
    // ends and closes its end.
    ASSERT_GE(slaveHeld, 0);
    // Reads what the program writes, so that its writes never block; echoes nothing.
    const auto drain = [master] {
        // The wait of up to 10 ms also sets the pace of the loop in runProgram, which adds none of
        // its own when it has a driver.
        pollfd waiting{master, POLLIN, 0};
        if (::poll(&waiting, 1, 10) > 0 && (waiting.revents & POLLIN)) {
            // At most 256 bytes are taken per pass; anything beyond that waits for the next one.
            char bytes[256];
            // What arrives is dropped; a failed read is retried on the next pass.
            if (::read(master, bytes, sizeof bytes) < 0)
                return true;
        }
        // The driver reports no trouble in any case, so only the end of the program or the pass
        // limit ends the loop.
        return true;
    };

    // 20 s in passes of at most 10 ms.
    const ProgramRun run = runProgram(program, runOptions(slave, {"-y"}), folder, drain, 2000);

    EXPECT_EQ(run.status, kExitFailure) << run.out << run.err;
    // Below the limit means that the program gave up by itself within the 20 s and was not killed.
    EXPECT_LT(run.passes, 2000);
    // Exactly one, as repeating the complaint for each failed attempt would be as wrong as leaving
    // it out.
    EXPECT_EQ(occurrences(run.err, "gibt keine Meldung auf LocoNet wieder!"), 1u) << run.err;
    EXPECT_NE(run.err.find("Das Interface an " + slave + " gibt keine Meldung auf LocoNet wieder!"), std::string::npos)
        << run.err;
    // A box title reads "== Title ==" with a line break after it, so "== " with its blank matches
    // only at the front and counts once per box.
    EXPECT_EQ(occurrences(run.err, "== "), 1u) << "one box, no other: " << run.err;
    EXPECT_NE(run.err.find("Fehler: Das Interface gibt keine Meldung auf LocoNet wieder."), std::string::npos);
    // The internal name of the failed step belongs to the verbose output, where it is demanded
    // further down.
    EXPECT_EQ(run.err.find("send_pm01"), std::string::npos);
    EXPECT_NE(run.out.find("Status: Fehler beim Update"), std::string::npos);
    // The handheld was not reached, so neither an article nor a version is known and the summary
    // shows dashes.
    EXPECT_NE(lines(run.out).back().find("Zusammenfassung: Handregler -, Version -"), std::string::npos) << run.out;
    EXPECT_NE(lines(run.out).back().find("Ergebnis: Fehler (1)"), std::string::npos);

    // With -v the closing lines name the place for support.
    const ProgramRun verbose = runProgram(program, runOptions(slave, {"-y", "-v"}), folder, drain, 2000);
    ::close(slaveHeld);
    ::close(master);
    // The extra lines of -v must not change the exit status.
    EXPECT_EQ(verbose.status, kExitFailure);
    EXPECT_NE(verbose.err.find("Fehlerstelle: DetectHandheld: send_pm01: kein Echo, seit der Port offen ist"),
              std::string::npos)
        << verbose.err;
    // ... and each failed request where it failed, as it happens; without -v none.
    EXPECT_NE(verbose.err.find("Anfrage fehlgeschlagen: QueryDeviceInfo: "), std::string::npos) << verbose.err;
    // Looks at the first run again, which had no -v. Its text was copied into `run`, so the second
    // run could reuse the output files.
    EXPECT_EQ(run.err.find("Anfrage fehlgeschlagen"), std::string::npos) << run.err;
}
#endif

} // namespace
} // namespace korvo::test
