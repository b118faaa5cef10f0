// The built command line stopped by real signals in the middle of its
// firmware transfer, against the simulator on a pseudo-terminal, and run
// again to completion.
#include "cli/exit_status.h"
#include "demo_package.h"
#include "package_files.h"
#ifndef _WIN32
#include "pty_link.h"
#endif
#include "real_time_scheduler.h"
#include "simulator.h"

#include <gtest/gtest.h>

#ifdef _WIN32
namespace korvo::test {
namespace {

// On Windows the one test only skips; elsewhere a parameterised fixture sets up a firmware-only
// demo package, a simulator and a pty link, and runs the built program as a child process on the
// link's slave path. The loop in run() both drives the link and watches the child. The simulator
// outlives a single run, so the rerun meets the handheld and station as the stopped run left them,
// and the counts add up over both. What the child writes goes to files named after the run, which
// the test reads once the child has ended.
TEST(CommandLineProgram, SigintMidFirmwareSwitchesTheStationBackAndExits130)
{
    GTEST_SKIP() << "needs the simulator on a pseudo-terminal, posix_spawn and SIGINT; the Windows stop is Ctrl-C through the console";
}

} // namespace
} // namespace korvo::test
#else

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvo::test {
namespace {

// A file that cannot be opened reads as empty text, without an error of its own.
std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct SignalCase {
    const char* name;
    int signal;
    int count;           // sent back to back, as a process group or a closing terminal gets them
    int exitStatus;
    // The name expected in the program's output and log; `name` only labels the test, as in
    // "DoubleSigterm" for SIGTERM.
    const char* signalName;
};

class StopSignalProgram : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override
    {
        program = std::string(KORVO_BINARY_DIR) + "/src/korvoupd-cli";
        if (::access(program.c_str(), X_OK) != 0)
            GTEST_SKIP() << program << " is not built";
        sim::DemoPackageOptions options;
        options.firmwareOnly = true;
        package = sim::writeDemoPackage(folder.file("package"), options);
        sim::SimulatorConfig config;
        // With these digits the run itself has to put the station into update mode, so there is
        // something to switch back and leaveCount() can be checked.
        config.station.versionDigits = "4212345678";
        config.handheld.majorAfterRestart = package.major;
        config.handheld.minorAfterRestart = package.minor;
        simulator = std::make_unique<sim::Simulator>(scheduler, config);
        link = std::make_unique<sim::PtyLink>(*simulator, scheduler);
        std::string error;
        ASSERT_TRUE(link->open(error)) << error;
    }

    // Runs the program against the simulator until it ends; `signal` is sent
    // `count` times once twenty blocks of the firmware are in the handheld's
    // buffer (none for count 0). Bounded by the number of passes, not by a
    // clock reading. The exit status, or -1 when it did not end by itself.
    int run(const std::string& name, int signal, int count)
    {
        std::vector<std::string> arguments{program,     "--settings", folder.file("KorvoUpd.cfg"),
                                           "--interface", "3",        "--port",
                                           link->slavePath(), "--package", package.indexPath,
                                           "--yes",     "--log",      folder.file(name + ".log")};
        // The pointers lead into the strings of `arguments`, which must stay unchanged until
        // posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Nobody can answer a question here: a read from standard input meets end of file at once,
        // hence also --yes above.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, folder.file(name + ".out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, folder.file(name + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Handlers this test program may have set must not hide the program's own.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        // Exec resets caught signals by itself but keeps ignored ones ignored. Under nohup, for
        // example, the child would otherwise start with SIGHUP ignored.
        for (int number : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&defaults, number);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without this flag posix_spawn disregards the set of default signals.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0)
            return -1;

        // The simulator counts over all runs of a test, so the trigger needs the difference: with
        // 300 transfers before, the signal goes out at 320.
        const int transfersBefore = simulator->requestCount(sim::RequestKind::WriteSpiTransfer);
        // With count 0 there is nothing to send, so the run counts as signalled from the start and
        // passes the check at the end.
        bool signalled = count == 0;
        int status = 0;
        bool ended = false;
        // A hanging child costs at most 12000 passes, about 120 s if each waits its full 0.01 s. A
        // link that fails leaves the loop early; either way `ended` stays false and the child is
        // killed below.
        for (int pass = 0; pass < 12000 && !ended; ++pass) {
            if (!link->pollOnce(0.01))
                break;
            if (!signalled && simulator->requestCount(sim::RequestKind::WriteSpiTransfer) >= transfersBefore + 20) {
                // Standard signals do not queue, so two sent together may reach the child as one
                // delivery or as two; the expected result is the same for both.
                for (int k = 0; k < count; ++k)
                    ::kill(pid, signal);
                signalled = true;
            }
            // WNOHANG gives 0 while the child still runs; `status` means something only once its
            // pid comes back, which also reaps it.
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        // A child that finished before the twentieth block was never stopped, and one killed by
        // the signal has no exit status. Both give -1, so neither can pass for an orderly stop.
        if (!signalled || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    std::string program;
    TempFolder folder;
    sim::DemoPackage package;
    sim::RealTimeScheduler scheduler;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<sim::PtyLink> link;
};

TEST_P(StopSignalProgram, StopsSafelyWithTheStationSwitchedBackAndARerunCompletes)
{
    const SignalCase& c = GetParam();
    ASSERT_EQ(run("stopped", c.signal, c.count), c.exitStatus) << fileText(folder.file("stopped.err"));
    EXPECT_EQ(simulator->station().leaveCount(), 1);
    EXPECT_FALSE(simulator->station().inUpdateMode());
    EXPECT_FALSE(simulator->handheld().restarted()) << "the transfer was stopped";

    const std::string output = fileText(folder.file("stopped.out"));
    EXPECT_NE(output.find(std::string("Angehalten durch ") + c.signalName + ": TransferFirmware: Block "),
              std::string::npos)
        << output;
    EXPECT_EQ(fileText(folder.file("stopped.err")).find("sofort beendet"), std::string::npos)
        << "signals that come together are one stop";
    const std::string log = fileText(folder.file("stopped.log"));
    EXPECT_NE(log.find(std::string(" note   stop requested (") + c.signalName + ")"), std::string::npos);
    EXPECT_NE(log.find(" in     ack leave_boot_loader "), std::string::npos) << "the log ends with the last answer";

    ASSERT_EQ(run("again", 0, 0), kExitSuccess) << fileText(folder.file("again.out"));
    // One leave request from the stopped run and one from this run.
    EXPECT_EQ(simulator->station().leaveCount(), 2);
    EXPECT_TRUE(simulator->handheld().restarted());
    EXPECT_TRUE(sim::checkFlashAgainstPackage(simulator->handheld().flash(), package).empty());
}

// The last name in each case is what the program must print. The generator's result becomes part
// of the test name, where gtest takes no spaces or punctuation such as hyphens.
INSTANTIATE_TEST_SUITE_P(CommandLineProgram, StopSignalProgram,
                         ::testing::Values(SignalCase{"Sigint", SIGINT, 1, kExitInterrupted, "SIGINT"},
                                           SignalCase{"Sighup", SIGHUP, 1, kExitHangup, "SIGHUP"},
                                           SignalCase{"DoubleSigterm", SIGTERM, 2, kExitInterrupted, "SIGTERM"}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace korvo::test
#endif
