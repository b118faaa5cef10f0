// The built command line through a network port against the simulator in this
// process: through the real ser2net in front of the simulator's
// pseudo-terminal (raw TCP), through the simulator's LocoNet server, and the
// failures that name the address. The built program talks to numeric
// loopback addresses only; an unknown host is the shared run's in this
// process, with the test's resolver, so that no name is ever looked up.
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "connection/network_port.h"
#include "connection/serial_or_network_port.h"
#include "demo_package.h"
#include "fake_byte_stream.h"
#include "fake_host_resolver.h"
#include "fake_serial_port.h"
#include "package_files.h"
#include "real_time_scheduler.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvo::test {
namespace {

// Runs the shared command-line code in this process, with fakes for the serial port, the byte
// stream and the resolver, each recording what was asked of it.
TEST(NetworkCommandLine, AnUnknownHostIsNamedAndEndsAsAPortThatCannotBeOpened)
{
    TempFolder folder;
    VirtualClock clock;
    VirtualEventPump pump{clock};
    FakeSerialPort serial{pump};
    FakeByteStream stream{pump};
    FakeHostResolver resolver;
    NetworkPort network{stream, pump, resolver.resolver()};
    SerialOrNetworkPort port{serial, network};
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    CliPlatform platform{clock, pump, port, out, err, in};
    platform.networkPort = &network;
    platform.programFolder = folder.path();
    // A valid package is supplied, so that the port is left as the reason for the bad start.
    const auto package = sim::writeDemoPackage(folder.file("package"), {});
    CliOptions options;
    std::string error;
    // Going through the parser proves that the address is accepted as typed on a command line; the
    // failure has to come later, when the port is opened.
    ASSERT_TRUE(parseCliOptions({"--settings", folder.file("KorvoUpd.cfg"), "--interface", "3", "--port",
                                 "tcp://no-such-host.invalid:2000", "--package", package.indexPath, "--yes"},
                                options, error))
        << error;
    EXPECT_EQ(runCommandLineUpdate(options, "korvoupd-cli", platform), kExitBadStart);
    EXPECT_NE(err.str().find("== ComPort Fehler! ==\n"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("no-such-host.invalid:2000: Rechner nicht gefunden"), std::string::npos) << err.str();
    // Asked exactly once, and for the bare host name without scheme or port number.
    EXPECT_EQ(resolver.asked, std::vector<std::string>{"no-such-host.invalid"});
    // With no address found there is nothing to connect to, and the text must not be tried as the
    // name of a serial port either.
    EXPECT_TRUE(stream.connectAttempts.empty());
    EXPECT_TRUE(serial.openedNames.empty());
}

} // namespace
} // namespace korvo::test

#ifdef _WIN32
namespace korvo::test {
namespace {

TEST(NetworkProgram, TheBuiltProgramThroughTheNetwork)
{
    GTEST_SKIP() << "needs ser2net, the simulator's network server and posix_spawn; korvoupd-cli.exe goes through "
                    "the network under Wine in cli_under_wine";
}

} // namespace
} // namespace korvo::test
#else

#include "network_server.h"
#include "pty_link.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvo::test {
namespace {

const std::string kProgram = std::string(KORVO_BINARY_DIR) + "/src/korvoupd-cli";

// Starts a program with empty input and both outputs in one file, and returns its process id, or
// -1 if it could not be started. The arguments are taken by value because argv needs writable text
// that lasts through the call. Callers must check for a positive id before using it: kill() and
// waitpid() take -1 to mean many processes, not one.
pid_t spawn(std::vector<std::string> arguments, const std::string& outputPath)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions are carried out in the order they were added, so this has to follow the open
    // above for standard error to end up in the file too.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // The variant with p searches PATH when the name has no slash, which the bare "ser2net"
    // fallback relies on. A name with a slash is used as it stands.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// ser2net lives in an sbin folder, which not every PATH holds.
std::string ser2netProgram()
{
    for (const char* path : {"/usr/sbin/ser2net", "/usr/local/sbin/ser2net", "/usr/bin/ser2net"}) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    // Left to the PATH search in spawn(), which reports a failure if nothing is found there
    // either.
    return "ser2net";
}

// Returns the whole content, or an empty string if the file cannot be opened. It is mostly used to
// put a program's own messages into a failed assertion.
std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A port on 127.0.0.1 that nothing listens on right now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which makes bind() pick a free one; getsockname() then tells which it
    // was. Closing the socket releases the port for the server that is to use it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether something listens on 127.0.0.1:port, from the kernel's table: a
// probing connection would count as a client of the server.
bool listening(int port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        // "sl local_address rem_address st ...": state 0A is LISTEN.
        if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
    }
    return false;
}

// `ended` is true only if the program finished by itself. `status` is the raw value from waitpid()
// and has to be read with WIFEXITED and WEXITSTATUS.
struct Ended {
    bool ended = false;
    int status = 0;
};

// Drives the simulator through `poll` until the program ends; bounded by the
// number of passes (a few minutes), not by a clock reading.
Ended driveUntilEnd(pid_t pid, const std::function<bool()>& poll, const std::function<void()>& everyPass = {})
{
    Ended result;
    // With the callers' pollOnce(0.01) the bound comes to about 30000 × 0.01 s = 300 s.
    for (int pass = 0; pass < 30000 && !result.ended; ++pass) {
        // A false from poll gives up early; the program is then killed below and reported as not
        // ended.
        if (!poll())
            break;
        if (everyPass)
            everyPass();
        // WNOHANG returns at once while the program still runs, so this one thread can go on
        // serving the simulator the program is talking to. Once the id comes back the process has
        // been reaped and must not be waited for again.
        result.ended = ::waitpid(pid, &result.status, WNOHANG) == pid;
    }
    // Killed and then waited for, so that a program that hangs does not outlive its test.
    if (!result.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &result.status, 0);
    }
    return result;
}

class NetworkProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running.
        if (::access(kProgram.c_str(), X_OK) != 0)
            GTEST_SKIP() << kProgram << " is not built";
        sim::DemoPackageOptions options;
        options.textStep = 256;
        options.characterCount = 1;
        package = sim::writeDemoPackage(folder.file("package"), options);
        config.station.versionDigits = "4212345678";
        // These versions come from the package just written and have to be set before the
        // simulator is built from config.
        config.handheld.majorAfterRestart = package.major;
        config.handheld.minorAfterRestart = package.minor;
        simulator = std::make_unique<sim::Simulator>(scheduler, config);
    }

    // The tests differ only in the port text. --yes is needed because standard input is /dev/null
    // and nobody can answer, and the settings path lies in the test's own folder, away from the
    // user's.
    pid_t startProgram(const std::string& portText)
    {
        return spawn({kProgram, "--settings", folder.file("KorvoUpd.cfg"), "--interface", "3", "--port", portText,
                      "--package", package.indexPath, "--yes"},
                     output());
    }

    std::string output() const { return folder.file("output.txt"); }

    void expectFlashRight()
    {
        const auto differences = sim::checkFlashAgainstPackage(simulator->handheld().flash(), package);
        // The text after << is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(differences.empty()) << differences.front();
        EXPECT_TRUE(simulator->violations().empty()) << simulator->violations().front();
        EXPECT_EQ(simulator->station().leaveCount(), 1);
    }

    TempFolder folder;
    sim::DemoPackage package;
    sim::SimulatorConfig config;
    // Declared before the simulator, which uses it and is therefore destroyed first.
    sim::RealTimeScheduler scheduler;
    // Built in SetUp() and not here, because config is complete only after the package has been
    // written.
    std::unique_ptr<sim::Simulator> simulator;
};

TEST_F(NetworkProgram, WholeUpdateThroughTheRealSer2net)
{
    sim::PtyLink link(*simulator, scheduler);
    std::string error;
    ASSERT_TRUE(link.open(error)) << error;
    // Chosen in advance, as the number has to stand both in ser2net's configuration and in the
    // program's port text.
    const int port = freePort();
    const std::string yaml = folder.file("ser2net.yaml");
    {
        // The enclosing block closes the file, so the configuration is completely on disk before
        // ser2net reads it.
        std::ofstream file(yaml);
        // Without nodelay and with its character delay ser2net holds every
        // message back for its timers: half the speed.
        file << "connection: &korvo\n"
                "  accepter: tcp(nodelay=true),127.0.0.1,"
             << port << "\n  connector: serialdev," << link.slavePath()
             << ",115200n81,local\n"
                "  options:\n"
                "    chardelay: false\n";
    }
    // -n keeps ser2net in the foreground. Otherwise it would detach, and this process id would no
    // longer be the one to watch and stop.
    const pid_t server =
        spawn({ser2netProgram(), "-n", "-c", yaml, "-P", folder.file("ser2net.pid")}, folder.file("ser2net.txt"));
    ASSERT_GT(server, 0) << "ser2net cannot be started; tools/install-deps.sh installs it";
    // Waits up to 500 × 10 ms = 5 s for the port to open; the poll() without descriptors is only a
    // pause.
    for (int pass = 0; pass < 500 && !listening(port); ++pass) {
        // Getting the id back means that ser2net has already ended, for instance over its
        // configuration. The test then stops with its messages instead of waiting out the time.
        ASSERT_NE(::waitpid(server, nullptr, WNOHANG), server) << fileText(folder.file("ser2net.txt"));
        ::poll(nullptr, 0, 10);
    }
    ASSERT_TRUE(listening(port)) << fileText(folder.file("ser2net.txt"));

    const pid_t program = startProgram("tcp://127.0.0.1:" + std::to_string(port));
    ASSERT_GT(program, 0);
    // The pseudo-terminal is served from this loop, so the simulator answers only while the
    // program is being driven.
    const Ended run = driveUntilEnd(program, [&] { return link.pollOnce(0.01); });
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    // ser2net has been stopped and reaped by now, so a failure from here on leaves no server
    // behind.
    ASSERT_TRUE(run.ended) << fileText(output());
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), kExitSuccess) << fileText(output());
    expectFlashRight();
}

TEST_F(NetworkProgram, WholeUpdateThroughTheSimulatorsLocoNetServer)
{
    sim::NetworkServer server(*simulator, scheduler);
    std::string error;
    sim::LbServerBehaviour behaviour;
    // The server is set to make things harder with its order of replies, an error and noise. The
    // update has to succeed all the same, and the flash must come out right.
    behaviour.order = sim::LbServerOrder::SentFirst;
    behaviour.sentErrorNth = 500;
    behaviour.noiseEvery = 301;
    // Port 0 lets the system choose; lbServerPort() gives the number actually in use.
    ASSERT_TRUE(server.listenLbServer(0, behaviour, error)) << error;
    // Connected before the program starts, so that none of the simulator's messages is lost on the
    // way to the network client.
    simulator->setPcOutput([&](const Bytes& message, bool echo) { server.deliver(message, echo); });
    const pid_t program = startProgram("lbserver://127.0.0.1:" + std::to_string(server.lbServerPort()));
    ASSERT_GT(program, 0);
    const Ended run = driveUntilEnd(program, [&] { return server.pollOnce(0.01); });
    ASSERT_TRUE(run.ended) << fileText(output());
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), kExitSuccess) << fileText(output());
    expectFlashRight();
}

TEST_F(NetworkProgram, AConnectionLostMidRunEndsWithTheBoxAndAFailure)
{
    sim::NetworkServer server(*simulator, scheduler);
    std::string error;
    ASSERT_TRUE(server.listenLbServer(0, {}, error)) << error;
    simulator->setPcOutput([&](const Bytes& message, bool echo) { server.deliver(message, echo); });
    const pid_t program = startProgram("lbserver://127.0.0.1:" + std::to_string(server.lbServerPort()));
    ASSERT_GT(program, 0);
    bool dropped = false;
    const Ended run = driveUntilEnd(
        program, [&] { return server.pollOnce(0.01); },
        [&] {
            // Twenty write requests mean that the upload is well under way. The flag makes the cut
            // happen once, although the condition stays true in every later pass.
            if (!dropped && simulator->requestCount(sim::RequestKind::WriteSpiTransfer) >= 20) {
                server.dropClients();
                dropped = true;
            }
        });
    ASSERT_TRUE(run.ended) << fileText(output());
    // Without this the test could pass on a run that failed for some other reason before the
    // connection was cut.
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(WIFEXITED(run.status));
    // A failure, not a bad start: the port did open and the run had begun.
    EXPECT_EQ(WEXITSTATUS(run.status), kExitFailure);
    EXPECT_NE(fileText(output()).find("Message kann nicht gesendet werden!"), std::string::npos) << fileText(output());
}

// The texts are functions so that they are put together when the test body calls them, not when
// the cases are listed.
struct OpenFailureCase {
    const char* name;
    std::function<std::string()> portText;
    std::function<std::string()> named;   // what the message says
};

class NetworkProgramOpenFailures : public NetworkProgram, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(NetworkProgramOpenFailures, NameTheAddressAndEndWithTheStatusOfAPortThatCannotBeOpened)
{
    const auto& c = GetParam();
    const std::string portText = c.portText();
    const pid_t program = startProgram(portText);
    ASSERT_GT(program, 0);
    int status = 0;
    // A plain blocking wait is enough here, since the program never reaches the simulator and
    // nothing has to be served meanwhile.
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitBadStart);
    const std::string text = fileText(output());
    EXPECT_NE(text.find(c.named()), std::string::npos) << text;
    // Confirms that the run ended at the port, before a single message went out.
    EXPECT_EQ(simulator->messagesFromPc(), 0);
}

// Refused: the port is free, nothing listens.
const int kRefusedPort = freePort();
// The IPv6 case expects only the address in brackets and the colon after it, not the reason, which
// can differ on a machine without IPv6. The last argument names the tests after their case, and
// such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkProgramOpenFailures,
    ::testing::Values(
        OpenFailureCase{"Refused", [] { return "lbserver://127.0.0.1:" + std::to_string(kRefusedPort); },
                        [] { return "127.0.0.1:" + std::to_string(kRefusedPort) + ": Verbindung abgelehnt"; }},
        OpenFailureCase{"RefusedOverIPv6", [] { return "tcp://[::1]:" + std::to_string(kRefusedPort); },
                        [] { return "[::1]:" + std::to_string(kRefusedPort) + ": "; }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace korvo::test
#endif
