// The built command line stopped by a real SIGINT in the middle of its
// firmware transfer, against the simulator on a pseudo-terminal.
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

TEST(CommandLineProgram, SigintMidFirmwareSwitchesTheStationBackAndExits130)
{
    const std::string program = std::string(KORVO_BINARY_DIR) + "/src/korvoupd-cli";
    if (::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << program << " is not built";
    TempFolder folder;
    sim::DemoPackageOptions options;
    options.firmwareOnly = true;
    const sim::DemoPackage package = sim::writeDemoPackage(folder.file("package"), options);

    sim::RealTimeScheduler scheduler;
    sim::SimulatorConfig config;
    config.station.versionDigits = "4212345678";
    config.handheld.majorAfterRestart = package.major;
    config.handheld.minorAfterRestart = package.minor;
    sim::Simulator simulator(scheduler, config);
    sim::PtyLink link(simulator, scheduler);
    std::string error;
    ASSERT_TRUE(link.open(error)) << error;

    const std::string logPath = folder.file("traffic.log");
    std::vector<std::string> arguments{program,       "--settings", folder.file("KorvoUpd.cfg"), "--interface", "3",
                                       "--port",      link.slavePath(), "--package", package.indexPath, "--yes",
                                       "--log",       logPath};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, folder.file("output.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Handlers this test program may have set must not hide the program's own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);

    // Drives the simulator until the program ends: the signal once twenty
    // blocks of the firmware are in the handheld's buffer. Bounded by the
    // number of passes (about a minute), not by a clock reading.
    bool signalled = false;
    int status = 0;
    bool ended = false;
    for (int pass = 0; pass < 6000 && !ended; ++pass) {
        ASSERT_TRUE(link.pollOnce(0.01));
        if (!signalled && simulator.requestCount(sim::RequestKind::WriteSpiTransfer) >= 20) {
            ASSERT_EQ(::kill(pid, SIGINT), 0);
            signalled = true;
        }
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "korvoupd-cli did not end";
    }
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), kExitInterrupted);
    EXPECT_EQ(simulator.station().leaveCount(), 1);
    EXPECT_FALSE(simulator.station().inUpdateMode());

    std::ifstream outputFile(folder.file("output.txt"));
    const std::string output(std::istreambuf_iterator<char>(outputFile), {});
    EXPECT_NE(output.find("Angehalten durch SIGINT: TransferFirmware: block "), std::string::npos) << output;
    std::ifstream logFile(logPath);
    const std::string log(std::istreambuf_iterator<char>(logFile), {});
    EXPECT_NE(log.find(" note   stop requested (SIGINT)"), std::string::npos);
    EXPECT_NE(log.find(" in     ack leave_boot_loader "), std::string::npos) << "the log ends with the last answer";
}

} // namespace
} // namespace korvo::test
#endif
