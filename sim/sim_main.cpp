// korvoupd-sim: the simulated LocoNet with handheld and command station on a
// pseudo-terminal and, when asked, on 127.0.0.1 as a LocoNet server and as raw
// bytes. The first lines on stdout are the ports to open: the device path
// (interface type 3), then "lbserver://127.0.0.1:PORT" and "tcp://127.0.0.1:PORT".
#include "fault_options.h"
#include "lbserver_session.h"
#include "network_server.h"
#include "pty_link.h"
#include "real_time_scheduler.h"
#include "simulator.h"
#include "traffic_log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the command line into Options, builds the simulator from it, and drives the bus, the
// pseudo-terminal and the TCP listeners from one polling loop. Parsing finishes before anything is
// built, because the simulator takes its configuration at construction. Scheduled events run
// inside the poll calls; between polls the loop looks at unplugging and the exit conditions. A
// signal just sets this flag, so the figures, the flash image and the log are still written after
// the loop.
volatile std::sig_atomic_t stopRequested = 0;

// Does no more than set the flag, since very little is permitted inside a signal handler. The loop
// in main tests it before the next poll.
void onSignal(int) { stopRequested = 1; }

// Goes to stdout for --help and to stderr after an option error, both times with kFaultOptionsHelp
// behind it. The defaults in parentheses are plain text, so a changed default has to be changed
// here as well.
const char* const kUsage =
    "usage: korvoupd-sim [options]\n"
    "Prints the pseudo-terminal to open (interface type 3) as its first line and\n"
    "simulates LocoNet with a handheld and a command station until SIGINT/SIGTERM.\n"
    "\n"
    "network (127.0.0.1 only; PORT 0 takes a free port; each prints its address):\n"
    "  --lbserver PORT              serve LocoNet as a LocoNet-over-TCP line server\n"
    "  --lbserver-order ORDER       how a SEND is answered: echo-then-sent (the echo's\n"
    "                               RECEIVE, then SENT OK; default), sent-first (SENT OK\n"
    "                               with the bytes at once, the echo later) or\n"
    "                               own-echo-first (RECEIVE and SENT OK at once, no bus echo)\n"
    "  --lbserver-sent-error N      answer the Nth SEND with SENT ERROR, not sending it\n"
    "  --lbserver-noise N           before every Nth RECEIVE: unknown, over-long and bad-hex lines\n"
    "  --tcp PORT                   serve LocoNet as raw bytes (as ser2net does)\n"
    "  --no-pty                     no pseudo-terminal, the network only\n"
    "\n"
    "handheld:\n"
    "  --article TEXT               article number (40250)\n"
    "  --version MAJOR.MINOR        firmware version (1.0)\n"
    "  --date D.M.Y                 firmware date (1.1.20)\n"
    "  --version-after-restart M.N  version reported after a restart (unchanged)\n"
    "  --loco N                     loco address in the configuration record (3)\n"
    "  --text51 TEXT --text52 TEXT  German display texts 51 and 52 (FREI, BELEGT)\n"
    "  --restart-delay S            seconds until the loco request after a restart (3)\n"
    "  --restart-confirmation HEX   three bytes, e.g. 52,53,54\n"
    "  --flash-in FILE              preload the serial flash from an image\n"
    "  --no-handheld\n"
    "command station:\n"
    "  --station-version DIGITS     ten digits (1234567890)\n"
    "  --boot-loader-version N      (5)\n"
    "  --ack1                       answer the update-mode request with 1 alone\n"
    "  --entry-key HEX              eleven bytes, e.g. 4B,4F,52,56,4F,32,55,50,44,41,54\n"
    "  --no-station\n"
    "timing:\n"
    "  --timing loconet|instant     (loconet)\n"
    "  --latency S                  answer latency of both devices\n"
    "  --page-program S             time of one page program\n"
    "end and results:\n"
    "  --exit-after-restart S       end S seconds after the loco request of a restart\n"
    "  --exit-when-idle S           end when the PC has sent nothing for S seconds\n"
    "  --flash-out FILE             write the final flash image (4 MiB) at the end\n"
    "  --log FILE                   write the traffic log at the end\n";

// Reads the items between separators as whole integers. A comma also switches to base 16, any
// other separator means decimal: "1.20" split at '.' gives 1 and 20, "4B,4F" split at ',' gives 75
// and 79. Negative numbers pass, so callers check the range and the count themselves. After a
// failure `out` may hold the items read so far.
bool parseNumbers(const std::string& text, char separator, std::vector<int>& out)
{
    std::stringstream stream(text);
    std::string item;
    out.clear();
    while (std::getline(stream, item, separator)) {
        try {
            std::size_t used = 0;
            out.push_back(std::stoi(item, &used, separator == ',' ? 16 : 10));
            // stoi stops at the first character it cannot use: for "1x" it returns 1 with `used` 1
            // of 2, and the comparison rejects the item.
            if (used != item.size())
                return false;
        } catch (...) {
            // stoi throws for an item without digits and for one too large for an int; both count
            // as bad text.
            return false;
        }
    }
    // An empty text has no items and leaves the loop at once, so it fails here.
    return !out.empty();
}

// The required count follows from the destination array, so one function serves the three-byte
// restart confirmation and the eleven-byte entry key.
template <std::size_t N>
bool parseKey(const std::string& text, std::array<std::uint8_t, N>& key)
{
    std::vector<int> values;
    if (!parseNumbers(text, ',', values) || values.size() != N)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        // Keeps to 7 bits: 7F passes, 80 and negative numbers fail.
        if (values[i] < 0 || values[i] > 0x7F)
            return false;
        // Written in place, so a later bad byte leaves the key half replaced. The callers then
        // abandon the run.
        key[i] = static_cast<std::uint8_t>(values[i]);
    }
    return true;
}

using korvo::sim::parseSeconds;

// For ports and seconds -1 means "not given" and the code tests for >= 0. Zero therefore stays a
// real value, for instance port 0 for a free port.
struct Options {
    // Filled by the device options directly and by the fault options through applyFaultOption.
    korvo::sim::SimulatorConfig config;
    std::string flashIn, flashOut, logFile;
    double exitAfterRestart = -1;
    double exitWhenIdle = -1;
    double latency = -1;
    double pageProgram = -1;
    bool instant = false;
    int lbServerPort = -1;
    int rawTcpPort = -1;
    bool pty = true;
    korvo::sim::LbServerBehaviour lbServer;
};

// The '.' is there for decimal reading, and the count check then refuses "80.1". `port` is
// assigned on success alone, so a bad text leaves it at -1.
bool parsePort(const std::string& text, int& port)
{
    std::vector<int> numbers;
    if (!parseNumbers(text, '.', numbers) || numbers.size() != 1 || numbers[0] < 0 || numbers[0] > 65535)
        return false;
    port = numbers[0];
    return true;
}

// Takes the arguments from left to right and stops at the first error. Options without a value are
// matched first, then the fault options; after those one shared condition fetches the value for
// all that remain. Timing and the check for a way to connect come after the loop, when every
// option is known.
bool parseOptions(int argc, char** argv, Options& options, std::string& error)
{
    auto& handheld = options.config.handheld;
    auto& station = options.config.station;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Moves `i` onto the value, so the loop continues behind it. The next argument is taken as
        // it stands, even when it begins with dashes.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = option + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        std::vector<int> numbers;
        if (option == "--no-handheld") {
            handheld.present = false;
        } else if (option == "--no-station") {
            station.present = false;
        } else if (option == "--no-pty") {
            options.pty = false;
        } else if (option == "--ack1") {
            station.confirmWithAck127 = false;
        } else if (option == "--help" || option == "-h") {
            std::cout << kUsage << korvo::sim::kFaultOptionsHelp;
            // Ends the process from inside the parser, at a point where no terminal or listener
            // exists yet.
            std::exit(0);
        } else if (const auto kind = korvo::sim::faultOptionKind(option); kind != korvo::sim::FaultOption::Unknown) {
            // Just the kind WithValue uses up another argument; for other fault options `v` is
            // passed on empty.
            if (kind == korvo::sim::FaultOption::WithValue && !value(v))
                return false;
            if (!korvo::sim::applyFaultOption(option, v, options.config, error))
                return false;
        } else if (!value(v)) {
            // The condition itself fetched the value, so the branches below find it in `v`. When
            // it is missing, `error` is already set.
            return false;
        } else if (option == "--article") {
            handheld.article = v;
        } else if (option == "--version" || option == "--version-after-restart") {
            if (!parseNumbers(v, '.', numbers) || numbers.size() != 2) {
                error = option + ": expected MAJOR.MINOR";
                return false;
            }
            if (option == "--version") {
                handheld.major = numbers[0];
                handheld.minor = numbers[1];
            } else {
                handheld.majorAfterRestart = numbers[0];
                handheld.minorAfterRestart = numbers[1];
            }
        } else if (option == "--date") {
            if (!parseNumbers(v, '.', numbers) || numbers.size() != 3) {
                error = "--date: expected D.M.Y";
                return false;
            }
            handheld.day = numbers[0];
            handheld.month = numbers[1];
            handheld.year = numbers[2];
        } else if (option == "--loco") {
            // The record holds the address as two 7-bit halves, which makes 127 * 128 + 127 =
            // 16383 the largest.
            if (!parseNumbers(v, '.', numbers) || numbers.size() != 1 || numbers[0] < 0 || numbers[0] > 16383) {
                error = "--loco: expected 0..16383";
                return false;
            }
            handheld.locoAddress = numbers[0];
        } else if (option == "--text51") {
            handheld.text51 = v;
        } else if (option == "--text52") {
            handheld.text52 = v;
        } else if (option == "--restart-delay") {
            if (!parseSeconds(v, handheld.restartDelaySeconds)) {
                error = "--restart-delay: expected seconds";
                return false;
            }
        } else if (option == "--restart-confirmation") {
            if (!parseKey(v, handheld.restartConfirmation)) {
                error = "--restart-confirmation: expected three hexadecimal 7-bit bytes";
                return false;
            }
        } else if (option == "--flash-in") {
            options.flashIn = v;
        } else if (option == "--station-version") {
            // The station packs each character into four bits for its version answer, so anything
            // but a digit has to be refused here.
            if (v.size() != 10 || v.find_first_not_of("0123456789") != std::string::npos) {
                error = "--station-version: expected ten digits";
                return false;
            }
            station.versionDigits = v;
        } else if (option == "--boot-loader-version") {
            // The station returns this number as the code of an acknowledgement, which has 7 bits.
            if (!parseNumbers(v, '.', numbers) || numbers.size() != 1 || numbers[0] < 0 || numbers[0] > 127) {
                error = "--boot-loader-version: expected 0..127";
                return false;
            }
            station.bootLoaderVersion = numbers[0];
        } else if (option == "--entry-key") {
            if (!parseKey(v, station.entryKey)) {
                error = "--entry-key: expected eleven hexadecimal 7-bit bytes";
                return false;
            }
        } else if (option == "--timing") {
            if (v != "loconet" && v != "instant") {
                error = "--timing: loconet or instant";
                return false;
            }
            options.instant = v == "instant";
        } else if (option == "--latency" || option == "--page-program" || option == "--exit-after-restart" ||
                   option == "--exit-when-idle") {
            // One parse serves four options: the conditional expression below yields a reference
            // to the field that receives the seconds.
            double seconds = 0;
            if (!parseSeconds(v, seconds)) {
                error = option + ": expected seconds";
                return false;
            }
            (option == "--latency"              ? options.latency
             : option == "--page-program"       ? options.pageProgram
             : option == "--exit-after-restart" ? options.exitAfterRestart
                                                : options.exitWhenIdle) = seconds;
        } else if (option == "--lbserver" || option == "--tcp") {
            if (!parsePort(v, option == "--lbserver" ? options.lbServerPort : options.rawTcpPort)) {
                error = option + ": expected a port number (0 for a free one)";
                return false;
            }
        } else if (option == "--lbserver-order") {
            if (!korvo::sim::parseLbServerOrder(v, options.lbServer.order)) {
                error = "--lbserver-order: echo-then-sent, sent-first or own-echo-first";
                return false;
            }
        } else if (option == "--lbserver-sent-error" || option == "--lbserver-noise") {
            // Messages are counted from 1, so 0 would name none of them.
            if (!parseNumbers(v, '.', numbers) || numbers.size() != 1 || numbers[0] < 1) {
                error = option + ": expected a number from 1";
                return false;
            }
            (option == "--lbserver-sent-error" ? options.lbServer.sentErrorNth : options.lbServer.noiseEvery) =
                numbers[0];
        } else if (option == "--flash-out") {
            options.flashOut = v;
        } else if (option == "--log") {
            options.logFile = v;
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    // Done after the loop so that the order of the options does not matter: the model is set
    // first, then --latency and --page-program replace its values even if they stood before
    // --timing.
    auto& timing = options.config.timing;
    timing = options.instant ? korvo::sim::TimingModel::fast() : korvo::sim::TimingModel::loconet();
    if (options.latency >= 0)
        timing.handheldLatencySeconds = timing.stationLatencySeconds = options.latency;
    if (options.pageProgram >= 0)
        timing.pageProgramSeconds = options.pageProgram;
    // Without a terminal and without a listener nothing could reach the simulator. Port 0 counts
    // as given.
    if (!options.pty && options.lbServerPort < 0 && options.rawTcpPort < 0) {
        error = "--no-pty needs --lbserver or --tcp";
        return false;
    }
    return true;
}

// Replaces an existing file. If opening fails, the stream is in its fail state, the write does
// nothing and the result is false.
bool writeFile(const std::string& path, const char* data, std::size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

} // namespace

// Returns 2 for bad options, 1 when a file, the terminal or a listener failed, and 0 otherwise,
// also after a signal.
int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::cerr << "korvoupd-sim: " << error << "\n" << kUsage << korvo::sim::kFaultOptionsHelp;
        return 2;
    }

    // Scheduler, simulator, link and server are declared in this order because the later ones keep
    // references to the earlier ones, and destruction runs in reverse.
    korvo::sim::RealTimeScheduler scheduler;
    korvo::sim::Simulator simulator(scheduler, options.config);
    if (!options.flashIn.empty()) {
        std::ifstream file(options.flashIn, std::ios::binary);
        if (!file) {
            std::cerr << "korvoupd-sim: cannot read " << options.flashIn << "\n";
            return 1;
        }
        // The image goes over the flash the handheld's constructor has prepared, so its loco
        // address and texts win over the options. A file shorter than the chip leaves the rest as
        // prepared.
        auto& flash = simulator.handheld().flash();
        file.read(reinterpret_cast<char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
    }
    korvo::sim::PtyLink link(simulator, scheduler);
    if (options.pty && !link.open(error)) {
        std::cerr << "korvoupd-sim: " << error << "\n";
        return 1;
    }
    korvo::sim::NetworkServer server(simulator, scheduler);
    // Both listeners exist before any address is printed, so whoever reads a line can connect at
    // once and port 0 has become a real number.
    if ((options.lbServerPort >= 0 && !server.listenLbServer(options.lbServerPort, options.lbServer, error)) ||
        (options.rawTcpPort >= 0 && !server.listenRawTcp(options.rawTcpPort, error))) {
        std::cerr << "korvoupd-sim: " << error << "\n";
        return 1;
    }
    const bool network = options.lbServerPort >= 0 || options.rawTcpPort >= 0;
    // This callback has to serve the terminal too, because the simulator holds a single output. It
    // captures locals of main by reference, which outlive the loop that triggers it.
    if (network) {
        // Every message on the bus reaches the terminal and every network client.
        simulator.setPcOutput([&](const korvo::Bytes& message, bool echo) {
            // After the unplugging there is no terminal left to write to.
            if (options.pty && !link.isUnplugged())
                link.writeToPc(message);
            server.deliver(message, echo);
        });
    }

    // The braces zero the flags, so SA_RESTART is not set.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    if (options.pty)
        std::cout << link.slavePath() << "\n";
    if (options.lbServerPort >= 0)
        std::cout << "lbserver://127.0.0.1:" << server.lbServerPort() << "\n";
    if (options.rawTcpPort >= 0)
        std::cout << "tcp://127.0.0.1:" << server.rawTcpPort() << "\n";
    // Output into a pipe is buffered in blocks; without the flush a script waiting for the first
    // line would not get it.
    std::cout << std::flush;

    // -1 means that the event has not happened yet. Both exit timers start with their event, so a
    // run in which the PC sends nothing is not ended by --exit-when-idle.
    double announcedAt = -1;
    int pcMessages = 0;
    double lastPcMessageAt = -1;
    int result = 0;
    while (!stopRequested) {
        // The limit of 0.05 s has the conditions below looked at about twenty times a second even
        // on a quiet bus. With a network the server's poll also watches the terminal's descriptor,
        // and -1 leaves it out.
        const bool polled =
            network ? server.pollOnce(0.05, options.pty && !link.isUnplugged() ? link.masterFd() : -1,
                                      [&link] { return link.readFromPc(); })
                    : link.pollOnce(0.05);
        if (!polled) {
            std::cerr << "korvoupd-sim: the pseudo-terminal failed\n";
            result = 1;
            break;
        }
        // One reading of the clock serves all tests of this pass.
        const double now = scheduler.now();
        // simulator.unplugged() stays true from the fault's time on; the link's own flag keeps
        // this block from running again.
        if (!link.isUnplugged() && simulator.unplugged()) {
            link.unplug();
            server.dropClients();
            std::cerr << "korvoupd-sim: interface unplugged\n";
        }
        // The first announcement is kept: a second restart does not move announcedAt.
        if (announcedAt < 0 && simulator.handheld().announced())
            announcedAt = now;
        // With the option at 2 and an announcement at 10.0, the first pass later than 12.0 ends
        // the run.
        if (options.exitAfterRestart >= 0 && announcedAt >= 0 && now - announcedAt > options.exitAfterRestart)
            break;
        // The message is dated by the pass that notices the higher count, not by its arrival.
        if (simulator.messagesFromPc() != pcMessages) {
            pcMessages = simulator.messagesFromPc();
            lastPcMessageAt = now;
        }
        if (options.exitWhenIdle >= 0 && lastPcMessageAt >= 0 && now - lastPcMessageAt > options.exitWhenIdle)
            break;
    }

    // For benchmarks: how long the traffic of the run occupied the bus.
    std::cout << "bus time " << simulator.wireSeconds() << " s" << std::endl;
    if (simulator.foreignMessages() > 0) {
        // Measured on the scheduler's clock, so time spent waiting for the PC lowers the share: 3
        // s of foreign traffic in 60 s are 5 %.
        const double elapsed = scheduler.now();
        std::cout << "foreign messages " << simulator.foreignMessages() << " (answered by the station "
                  << simulator.foreignAnswers() << "), bus time " << simulator.foreignWireSeconds() << " s, share "
                  << (elapsed > 0 ? 100.0 * simulator.foreignWireSeconds() / elapsed : 0.0) << " %" << std::endl;
    }
    // Also written after the terminal failed. An error here does not keep the log below from being
    // written.
    if (!options.flashOut.empty()) {
        const auto& flash = simulator.handheld().flash();
        if (!writeFile(options.flashOut, reinterpret_cast<const char*>(flash.data()), flash.size())) {
            std::cerr << "korvoupd-sim: cannot write " << options.flashOut << "\n";
            result = 1;
        }
    }
    if (!options.logFile.empty()) {
        const std::string log = korvo::sim::trafficLogText(simulator);
        if (!writeFile(options.logFile, log.data(), log.size())) {
            std::cerr << "korvoupd-sim: cannot write " << options.logFile << "\n";
            result = 1;
        }
    }
    return result;
}
