/*
 * Tests the command-line front end at three levels: the option parser, terminal dialogue and
 * exit-status mapping called directly, whole updates run in-process, and the built program started
 * as a child. The in-process tests share a fixture whose run() wires a simulator, a dialogue and a
 * Context together, calls StartUpdate and turns its outcome into an exit status. Printed text, the
 * final flash and the outcome stay in fixture members, where the tests look afterwards. Package,
 * port and output stream have to be chosen before run() is called. Time comes from a virtual
 * clock, so waits of minutes are measured without being sat through.
 */
#include "test_port.h"
#include "app/context.h"
#include "app/main_commands.h"
#include "text/text_file.h"
#include "cli/cli_options.h"
#include "cli/closed_output.h"
#include "cli/exit_status.h"
#include "cli/terminal_user_interface.h"
#include "demo_package.h"
#include "package_files.h"
#include "package/package_index.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn below so that the
// child gets the same environment as the test.
extern char** environ;
#endif

namespace korvo::test {
namespace {

TEST(CliOptions, ParsesTheContractAndRefusesTheRest)
{
    CliOptions options;
    std::string error;
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/ttyUSB0", "--interface", "1", "--package", "a.kup", "--yes"}, options,
                                error));
    EXPECT_EQ(*options.port, "/dev/ttyUSB0");
    EXPECT_EQ(*options.interfaceType, "1");
    EXPECT_EQ(*options.package, "a.kup");
    EXPECT_TRUE(options.yes);
    EXPECT_FALSE(options.listPorts);
    EXPECT_FALSE(options.noVerify);
    EXPECT_FALSE(options.verifyOnly);
    EXPECT_FALSE(options.writeAll);
    // Each accepted command line gets fresh options, so a flag set by an earlier parse cannot make
    // a later check pass.
    CliOptions listing;
    ASSERT_TRUE(parseCliOptions({"--list-ports"}, listing, error));
    EXPECT_TRUE(listing.listPorts);
    CliOptions blind;
    ASSERT_TRUE(parseCliOptions({"--no-verify"}, blind, error));
    EXPECT_TRUE(blind.noVerify);
    CliOptions everything;
    ASSERT_TRUE(parseCliOptions({"--write-all"}, everything, error));
    EXPECT_TRUE(everything.writeAll);
    EXPECT_FALSE(everything.noVerify) << "the pages written are verified all the same";
    CliOptions check;
    ASSERT_TRUE(parseCliOptions({"--verify-only", "--yes"}, check, error));
    EXPECT_TRUE(check.verifyOnly);

    // One case per kind of refusal: a value out of range, a missing value, an unknown option, a
    // stray word, and two options that exclude each other. Only the first element spells out its
    // type; the braces after it take theirs from that one.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--interface", "4"}, {"--port"}, {"--frobnicate"}, {"extra"},
          {"--no-verify", "--verify-only"}}) {
        CliOptions o;
        EXPECT_FALSE(parseCliOptions(bad, o, error)) << bad.front();
        EXPECT_FALSE(error.empty());
    }
}

TEST(TerminalDialogue, AnswersAndPrinting)
{
    // Case and surrounding blanks do not matter, and both the German and the English word count as
    // Yes.
    for (const char* yes : {"j\n", "JA\n", " y \n", "yes\n"}) {
        std::ostringstream out;
        std::istringstream in(yes);
        TerminalUserInterface ui(out, out, in, false);
        // The carriage return in the message has to come out as a line feed, which the next check
        // looks for in the printed text.
        EXPECT_EQ(ui.messageBox("a\rb", "T", Buttons::YesNo, Icon::None), Answer::Yes) << yes;
        EXPECT_NE(out.str().find("a\nb"), std::string::npos);
    }
    // An answer that is not recognised counts as No at once; the question is not put again.
    for (const char* no : {"n\n", "vielleicht\n", ""}) {
        std::ostringstream out;
        std::istringstream in(no);
        TerminalUserInterface ui(out, out, in, false);
        EXPECT_EQ(ui.messageBox("?", "", Buttons::YesNo, Icon::None), Answer::No) << no;
    }
    // An endless answer is read only up to the line bound and is no Yes.
    {
        std::ostringstream out;
        // Had the rest of the long line been skipped, the "ja" behind it could be taken for the
        // answer.
        std::istringstream in(std::string(3 * kMaxTextLineBytes, 'j') + "\nja\n");
        TerminalUserInterface ui(out, out, in, false);
        EXPECT_EQ(ui.messageBox("?", "", Buttons::YesNo, Icon::None), Answer::No);
        // One byte beyond the bound is consumed, enough to see that the line is too long. On a
        // failed stream tellg() gives -1, which the cast turns into a huge number, so this also
        // requires the stream to be still good.
        EXPECT_EQ(static_cast<std::size_t>(in.tellg()), kMaxTextLineBytes + 1);
    }
    std::ostringstream out;
    std::istringstream in;
    TerminalUserInterface ui(out, out, in, false);
    // Six calls give three lines: the second "1%" repeats the status before it, and the two bar
    // patterns of # and blanks are not printed at all.
    for (const char* status : {"1%", "1%", "2%", "##        ", "  ##      ", "Firmware ok!"})
        ui.setStatus(status);
    EXPECT_EQ(out.str(), "Status: 1%\nStatus: 2%\nStatus: Firmware ok!\n");
}

TEST(TerminalDialogue, NotesForSupportOnlyWithVerbose)
{
    for (const Verbosity verbosity : {Verbosity::Quiet, Verbosity::Normal, Verbosity::Verbose}) {
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in;
        // Separate streams here, unlike the tests above, to show that a note goes to the error
        // stream and leaves normal output untouched.
        TerminalUserInterface ui(out, err, in, true, verbosity);
        ui.note("Flash-Vergleich nicht verfügbar (Status 0xFF)");
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), verbosity == Verbosity::Verbose ? "Hinweis: Flash-Vergleich nicht verfügbar (Status 0xFF)\n"
                                                             : "");
    }
}

// The command line's whole run in-process: the terminal dialogue against the simulator.
class CommandLineRun : public ::testing::Test {
protected:
    // Does one whole update and returns the exit status the program would give. Simulator,
    // dialogue and Context live only for this call; what a test needs afterwards is kept in
    // members. A test may call it twice, but `out` collects the text of both runs unless it is
    // emptied in between.
    int run(bool autoYes, const std::string& input, sim::SimulatorConfig config = {})
    {
        // str() replaces the text but does not reset the stream's end-of-file state. The tests
        // that run twice therefore take their second run with autoYes and do not depend on input
        // there.
        in.str(input);
        sim::Simulator simulator(scheduler, config);
        // Normal and error output share one stream, so the tests find status lines and message
        // boxes in a single text. With `output` set, `out` receives nothing from the dialogue.
        TerminalUserInterface ui(output ? *output : out, output ? *output : out, in, autoYes);
        Context ctx(clock, pump, simulator, ui);
        ctx.settings.InterfaceType = "3";
        ctx.settings.ComPortNr = port;
        // A path left by usePackage() selects the real package; otherwise the run gets a package
        // that holds no firmware.
        if (!packageIndex.empty()) {
            LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, packageIndex);
        } else {
            // No firmware: one text, the least a run starts from.
            writeTextFile((folder / "de.txt").string(), "01: EINS\r\n");
            ctx.package.PackageFolder = folder.string() + "/";
            ctx.package.DeutschFile = "de.txt";
        }
        // Has to be in place before StartUpdate: this is how the simulator's bytes get to the
        // link. The lambda refers to the local ctx and is good only during this call.
        simulator.setReceiveHandler([&ctx] { ctx.link.receiveWaitingBytes(); });
        last = StartUpdate(ctx);
        // Kept by value, as the simulator is gone once run() returns.
        flashAfterRun = simulator.handheld().flash();
        return exitStatusFor(last);
    }

    // A firmware-only package in a folder of its own; the handheld's version
    // after its restart is the package's.
    sim::DemoPackage usePackage(sim::SimulatorConfig& config)
    {
        // Call this before run(): it changes the caller's config and sets packageIndex, and run()
        // reads both.
        sim::DemoPackageOptions options;
        options.firmwareOnly = true;
        const auto package = sim::writeDemoPackage(folder.string(), options);
        packageIndex = package.indexPath;
        config.handheld.majorAfterRestart = package.major;
        config.handheld.minorAfterRestart = package.minor;
        return package;
    }

    void TearDown() override
    {
        // The error_code overload reports trouble instead of throwing, and a folder that was never
        // created is no error for remove_all.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The order of these three matters: the pump is built on the clock and the scheduler on the
    // pump, and members are initialised in the order they are declared.
    VirtualClock clock;
    VirtualEventPump pump{clock};
    PumpScheduler scheduler{pump};
    std::ostringstream out;
    std::istringstream in;
    std::string port = kTestPortText;
    std::string packageIndex;
    std::ostream* output = nullptr;   // instead of `out`
    std::vector<std::uint8_t> flashAfterRun;
    // Process id and test name keep test programs that run side by side out of each other's
    // folder. The initialiser runs while the fixture is being built for its test, when
    // current_test_info() already names that test.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("korvo-cli-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The full outcome of the latest run, for checks that the exit status alone cannot make.
    UpdateButtonOutcome last;
};

// Counts the places where part starts. The search goes on one character after each hit, so
// overlapping hits count as well: "aa" is found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(CommandLineRun, YesEndsARunWhoseHandheldNeverAnnouncesItself)
{
    sim::SimulatorConfig config;
    usePackage(config);
    // A run with a handheld that does announce itself sets the baseline; subtracting it leaves
    // only the time spent on waiting and asking.
    double start = clock.seconds();
    ASSERT_EQ(run(true, "", config), kExitSuccess);
    const double announcedRunSeconds = clock.seconds() - start;

    // Drops the first run's text, so that the counts below concern the second run alone.
    out.str("");
    config.faults.neverAnnounce = true;
    start = clock.seconds();
    EXPECT_EQ(run(true, "", config), kExitFailure);
    // Three times Yes (70 s each), the fourth time No: the run ends about
    // five minutes later than one whose handheld announces itself.
    const double extraSeconds = clock.seconds() - start - announcedRunSeconds;
    // Four waits of 70 s make 280 s, inside the bounds of 250 and 300. Three waits (210 s) or five
    // (350 s) would fall outside.
    EXPECT_GT(extraSeconds, 4 * 70.0 - 30);
    EXPECT_LT(extraSeconds, 5 * 60.0);
    const std::string waitOn = "KORVO2 meldet sich nicht zurück!\n     weiter warten?     \n";
    // The answers given by --yes are marked as such in the output; the No that ends the waiting is
    // printed without the mark.
    EXPECT_EQ(occurrences(out.str(), waitOn + "[Ja/Nein] ja (--yes)"), 3u);
    EXPECT_EQ(occurrences(out.str(), waitOn + "[Ja/Nein] nein"), 1u);
    EXPECT_NE(out.str().find("Status: Update beendet"), std::string::npos);
}

TEST_F(CommandLineRun, AnswersFromInputStillDecideTheWait)
{
    sim::SimulatorConfig config;
    usePackage(config);
    config.faults.neverAnnounce = true;
    // Load? yes. Wait on? yes, yes, yes, yes, no: five questions, as typed.
    EXPECT_EQ(run(false, "j\nj\nj\nj\nj\nn\n", config), kExitFailure);
    // The limit of three applies to --yes only: a fourth typed Yes is obeyed and leads to the
    // fifth question.
    EXPECT_EQ(occurrences(out.str(), "meldet sich nicht zurück!"), 5u);
}

// Writes straight to a file descriptor, unbuffered, as a terminal's output would go.
class FileDescriptorBuffer : public std::streambuf {
public:
    explicit FileDescriptorBuffer(int fd) : fd_(fd) {}

protected:
    // No put area is ever set, so each single character arrives here. Returning eof tells the
    // ostream that the write failed; an eof passed in carries no character and is answered with 0,
    // which means success.
    int overflow(int c) override
    {
        if (c == traits_type::eof())
            return 0;
        const char byte = static_cast<char>(c);
        return ::write(fd_, &byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        // A count short of what was asked makes the ostream go bad. A failed write gives -1 and is
        // reported as zero characters written.
        const ssize_t written = ::write(fd_, data, static_cast<std::size_t>(count));
        return written < 0 ? 0 : written;
    }

private:
    // Not owned: the test that opened the descriptor closes it.
    int fd_;
};

TEST_F(CommandLineRun, AClosedOutputStopsThePrintingButNotTheUpdate)
{
    // Has to come before the first write to the pipe, as SIGPIPE by default ends the whole test
    // program.
    keepRunningWhenOutputCloses();
    int pipeEnds[2];
#ifdef _WIN32
    // No SIGPIPE here: the write to the closed pipe simply fails.
    ASSERT_EQ(::_pipe(pipeEnds, 4096, _O_BINARY), 0);
#else
    ASSERT_EQ(::pipe(pipeEnds), 0);
#endif
    ::close(pipeEnds[0]);   // the reader has gone, as a quit pager
    FileDescriptorBuffer buffer(pipeEnds[1]);
    std::ostream closedOutput(&buffer);
    output = &closedOutput;

    sim::SimulatorConfig config;
    const auto package = usePackage(config);
    EXPECT_EQ(run(true, "", config), kExitSuccess);
    ::close(pipeEnds[1]);
    // Shows that printing really was attempted and failed; without this the test could pass with
    // an output that works.
    EXPECT_TRUE(closedOutput.fail());
    // A successful exit status is not enough: the flash must match the package although nobody
    // could see the progress.
    EXPECT_TRUE(sim::checkFlashAgainstPackage(flashAfterRun, package).empty());
}

// The built program, its output a pipe that nobody reads: it must end with
// its own exit status, not die from SIGPIPE.
TEST(CommandLineProgram, AClosedOutputLeavesTheExitStatusToTheRun)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs posix_spawn and SIGPIPE; Windows has neither (a write to a closed pipe fails there)";
#else
    const std::string program = std::string(KORVO_BINARY_DIR) + "/src/korvoupd-cli";
    if (::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << program << " is not built";
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to the closed pipe; standard error stays that of the test program.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // An ignored SIGPIPE would be inherited from this test program and hide the fault.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The signal set above takes effect only with this flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // A path that does not exist keeps settings found on the machine out of the run.
    const std::string settings = "/nonexistent-korvo-folder/KorvoUpd.cfg";
    std::vector<std::string> arguments{program,     "--settings", settings, "--interface", "3",
                                       "--port",    "/dev/korvo-no-such-port"};
    // posix_spawn wants writable pointers and a null at the end. They point into `arguments`,
    // which must not change or go away before the call.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value. It is checked only after the clean-up, so a failed
    // assertion does not skip the releases.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // The port does not exist, so the run is to end with the status for a bad start, even though
    // its messages could not be written.
    EXPECT_EQ(WEXITSTATUS(status), kExitBadStart);
#endif
}

TEST_F(CommandLineRun, BadPortExitsTwo)
{
    // run() copies this into the settings, so it has to be changed first.
    port = "COM1";
    EXPECT_EQ(run(true, ""), kExitBadStart);
    EXPECT_NE(out.str().find("ComPort Fehler!"), std::string::npos);
}

TEST_F(CommandLineRun, NoToTheQuestionExitsThreeAndYesGoesOn)
{
    sim::SimulatorConfig config;
    // An article that is not recognised brings up the question whether to try the update all the
    // same.
    config.handheld.article = "12345";
    EXPECT_EQ(run(false, "nein\n", config), kExitDeclined);
    EXPECT_NE(out.str().find("Handregler konnte nicht erkannt werden!\n\nTrotzdem ein Update versuchen?"),
              std::string::npos);
    EXPECT_NE(out.str().find("Status: Fehler beim Update"), std::string::npos);

    out.str("");
    // Yes: the run goes on, but the package has no firmware to load.
    EXPECT_EQ(run(true, "", config), kExitFailure);
    EXPECT_NE(out.str().find("Status: Fehler im Updatefile!"), std::string::npos);
    // The closing status appears even though the run counts as failed.
    EXPECT_NE(out.str().find("Status: Update beendet"), std::string::npos);
}

TEST(ExitStatus, Table)
{
    UpdateButtonOutcome ok;
    // The smallest outcome that counts as success. The cases below copy it and change one field,
    // so that field alone decides the status.
    ok.run.reachedEnd = ok.run.firmwareConfirmed = ok.run.uploadRan = true;
    EXPECT_EQ(exitStatusFor(ok), kExitSuccess);

    UpdateButtonOutcome declined = ok;
    declined.run.declinedByUser = true;
    EXPECT_EQ(exitStatusFor(declined), kExitDeclined);

    UpdateButtonOutcome uploadFailed = ok;
    uploadFailed.run.uploadResult = kBadDataFile;
    EXPECT_EQ(exitStatusFor(uploadFailed), kExitFailure);

    UpdateButtonOutcome notConfirmed = ok;
    notConfirmed.run.firmwareConfirmed = false;
    EXPECT_EQ(exitStatusFor(notConfirmed), kExitFailure);

    // Starts from an empty outcome rather than from `ok`, since without an interface no run takes
    // place.
    UpdateButtonOutcome noInterface;
    noInterface.start = UpdateStart::NoInterfaceChosen;
    EXPECT_EQ(exitStatusFor(noInterface), kExitBadStart);

    // A firmware step that gave 0 without writing: success only where the
    // handheld or the package has nothing to write, and said why.
    struct Case {
        FirmwareNotChanged why;
        int status;
        const char* line;
    } cases[] = {
        {FirmwareNotChanged::OtherArticle, kExitSuccess,
         "Firmware nicht geändert: der Handregler 40251 erhält keine Firmware über dieses Update."},
        {FirmwareNotChanged::NoFileForHandheld, kExitSuccess,
         "Firmware nicht geändert: das Update-Paket enthält keine Firmware für diesen Handregler."},
        {FirmwareNotChanged::NotRecognised, kExitFailure,
         "Firmware nicht geändert: der Handregler wurde nicht erkannt."},
    };
    for (const Case& c : cases) {
        // firmwareConfirmed is false here, which by itself means failure, as checked above. A
        // success in this table therefore comes from the reason alone.
        UpdateButtonOutcome notChanged = notConfirmed;
        notChanged.run.firmwareNotChanged = c.why;
        notChanged.run.article = "40251";
        EXPECT_EQ(exitStatusFor(notChanged), c.status) << c.line;
        EXPECT_EQ(firmwareNotChangedLine(notChanged.run), c.line);
    }
    EXPECT_EQ(firmwareNotChangedLine(ok.run), "");
}

// A handheld that names its variant and a package without its firmware: the
// firmware step writes nothing and gives 0, the data upload runs.
TEST_F(CommandLineRun, FirmwareLeftAloneWithoutAnErrorExitsZero)
{
    sim::SimulatorConfig config;
    // The unknown article in the test further up gets the same "Fehler im Updatefile!" and ends as
    // a failure. Here the handheld is recognised, and that makes the missing firmware acceptable.
    config.handheld.article = "40251";
    EXPECT_EQ(run(true, "", config), kExitSuccess);
    EXPECT_NE(out.str().find("Status: Fehler im Updatefile!"), std::string::npos);
    EXPECT_EQ(last.run.firmwareNotChanged, FirmwareNotChanged::NoFileForHandheld);
}

} // namespace
} // namespace korvo::test
