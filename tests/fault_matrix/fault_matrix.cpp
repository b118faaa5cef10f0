// The fault matrix: the real update run against the simulated handheld on
// virtual time, once for every fault kind in every phase of an update. Prints
// a table (fault, phase, outcome, and after a failed run whether a second,
// clean run completes the update) and counts silent corruptions: runs that
// report success while the flash differs from that of a clean run (which is
// checked against the package), and protocol faults the simulator records (a
// message written before the echo of the one before, an unknown flash
// command). Exits non-zero when there is one.
//
//   fault_matrix              the matrix (a short package; run by CTest)
//   fault_matrix --late-answers
//                             a message held back by a busy bus for 1.90..2.05 s,
//                             then one unanswered request 1..8 messages later, in
//                             every phase; a page program slower than its limit
//                             with a lost request (a short package; run by CTest)
//   fault_matrix --busy-layout [--own-echo-first] [--part phases|unanswered]
//                             other devices' traffic of each mix at 5, 20 and 60
//                             messages a second during each phase, and at 20 a second
//                             with one unanswered request of each kind; the same over
//                             the LocoNet server that reports our message before the
//                             bus (a short package; run by CTest in its two parts).
//                             Failed runs are counted, not failed on.
//   fault_matrix --figures    single faults at many positions of a whole update
//                             and 100 whole updates with random loss (a full package)
//   fault_matrix --figures --samples N --seeds N
#include "app/main_commands.h"
#include "cli/exit_status.h"
#include "connection/network_port.h"
#include "demo_package.h"
#include "fake_byte_stream.h"
#include "fake_host_resolver.h"
#include "lbserver_session.h"
#include "package/package_index.h"
#include "sim_fixture.h"
#include "test_port.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace korvo;
using korvo::sim::RequestKind;
using korvo::sim::Simulator;

enum class Phase { Detection, FirmwareTransfer, RestartWait, DataUpload, Configuration, Texts, Symbols };

const char* phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Detection: return "detection";
    case Phase::FirmwareTransfer: return "firmware transfer";
    case Phase::RestartWait: return "restart wait";
    case Phase::DataUpload: return "data upload";
    case Phase::Configuration: return "configuration";
    case Phase::Texts: return "texts";
    case Phase::Symbols: return "symbols";
    }
    return "?";
}

// Sets a fault when its phase begins, relative to what the bus has carried
// so far and to the time then (seconds).
using Arm = std::function<void(Simulator&, double)>;

// One row of the matrix. The arm is a function and not a ready set of faults, because the counters
// and the time it builds on are known only when the phase begins.
struct FaultCase {
    std::string fault;
    Phase phase;
    Arm arm;
};

struct RunResult {
    bool reportedSuccess = false;
    bool flashExact = false;
    std::vector<std::string> protocolFaults;  // recorded by the simulator
    std::vector<std::string> errorBoxes;      // title and first line of each error box the run showed
};

// With the start position 0, rfind tries the match at the first character alone and does not
// search the rest of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Whether the runs read their data pages back (the program's default). The
// late-answer family runs without: a read-back would write a wrong page
// again and hide what the link let through.
bool gDataReadBack = true;
// Whether the runs go through the simulator's LocoNet server that reports
// our message before it is on the bus (in-process, no socket), instead of
// the serial interface.
bool gOwnEchoFirst = false;
// Which parts of the busy-layout family run (CTest runs them apart, side by side).
bool gBusyPhases = true;
bool gBusyUnanswered = true;

// A whole program on virtual time against the simulator, through its serial
// port or through its LocoNet server.
struct Rig {
    Rig(const sim::SimulatorConfig& config, bool overLbServer)
        : sim(scheduler, config), ctx(clock, pump, overLbServer ? static_cast<SerialPort&>(network) : sim, ui,
                                      editionFor("TVH"))
    {
        ctx.settings.InterfaceType = "3";
        if (!overLbServer) {
            ctx.settings.ComPortNr = test::kTestPortText;
            sim.setReceiveHandler([this] { ctx.link.receiveWaitingBytes(); });
            return;
        }
        ctx.settings.ComPortNr = "lbserver://127.0.0.1";
        session = std::make_unique<sim::LbServerSession>(
            sim::LbServerBehaviour{sim::LbServerOrder::OwnEchoFirst, 0, 0},
            [this](const Bytes& bytes) { stream.receive(bytes); },
            [this](const Bytes& message) { sim.fromPc(message, true); });
        stream.onWrite = [this](const Bytes& bytes) { session->fromClient(bytes); };
        sim.setPcOutput([this](const Bytes& message, bool echo) { session->fromBus(message, echo); });
        network.setReceiveHandler([this] { ctx.link.receiveWaitingBytes(); });
    }

    test::VirtualClock clock;
    test::VirtualEventPump pump{clock};
    test::ScriptedUserInterface ui;
    test::PumpScheduler scheduler{pump};
    sim::Simulator sim;
    std::unique_ptr<sim::LbServerSession> session;
    test::FakeByteStream stream{pump};
    test::FakeHostResolver resolver;
    NetworkPort network{stream, pump, resolver.resolver()};
    Context ctx;
};

// One simulated handheld with its package loaded, the phases watched through
// the status line and the boxes, questions answered as `korvoupd-cli --yes`
// does (the repeated wait question Yes three times, then No).
class MatrixRun {
public:
    MatrixRun(const sim::DemoPackage& package, const sim::Faults& faultsFromStart = {}, double pageProgramSeconds = -1)
        : package_(package),
          fx_(std::make_unique<Rig>(configFor(package, faultsFromStart, pageProgramSeconds), gOwnEchoFirst))
    {
        LoadPackageIndex(fx_->ctx.package, fx_->ctx.ui, fx_->ctx.decimalSeparator, package.indexPath);
        fx_->ctx.device.VerifyData = gDataReadBack;
        fx_->ui.onStatus = [this](const std::string& status) {
            if (status == "0%")
                phaseBegins(Phase::FirmwareTransfer);
            else if (status == "neue Konfiguration")
                phaseBegins(Phase::Configuration);
            else if (startsWith(status, "Sprache:"))
                phaseBegins(Phase::Texts);
            else if (startsWith(status, "Mag.Sym.:"))
                phaseBegins(Phase::Symbols);
        };
        fx_->ui.onBox = [this](const test::RecordedBox& box) {
            if (startsWith(box.prompt, "     Das Update wird jetzt geladen!"))
                phaseBegins(Phase::RestartWait);
            else if (startsWith(box.prompt, "     Firmware-Update ok!"))
                phaseBegins(Phase::DataUpload);
            else if (box.prompt.find(" meldet sich nicht zur") != std::string::npos && box.answer == Answer::Yes &&
                     ++waitYes_ == 3)
                fx_->ui.defaultAnswer = Answer::No;
        };
    }

    // The PC's messages and the devices' requests so far when each phase began.
    struct PhaseStart {
        Phase phase;
        int messages;
        int requests;
        double seconds;
    };
    const std::vector<PhaseStart>& phaseStarts() const { return starts_; }

    // `until`, when given, undoes the fault when the next phase begins (or
    // `untilPhase`, when given).
    void armAt(Phase phase, Arm arm, Arm until = nullptr, std::optional<Phase> untilPhase = std::nullopt)
    {
        phase_ = phase;
        arm_ = std::move(arm);
        until_ = std::move(until);
        untilPhase_ = untilPhase;
    }

    double seconds() const { return fx_->clock.seconds(); }

    RunResult run(const std::vector<std::uint8_t>& reference)
    {
        waitYes_ = 0;
        fx_->ui.defaultAnswer = Answer::Yes;
        const std::size_t faultsBefore = fx_->sim.violations().size();
        const std::size_t boxesBefore = fx_->ui.boxes.size();
        // The handheld's detection and the station's update mode come before
        // the first status of the transfer.
        phaseBegins(Phase::Detection);
        const int status = exitStatusFor(StartUpdate(fx_->ctx));
        RunResult result{status == kExitSuccess, fx_->sim.handheld().flash() == reference,
                         std::vector<std::string>(fx_->sim.violations().begin() +
                                                      static_cast<std::ptrdiff_t>(faultsBefore),
                                                  fx_->sim.violations().end()),
                         {}};
        for (std::size_t i = boxesBefore; i < fx_->ui.boxes.size(); ++i) {
            const auto& box = fx_->ui.boxes[i];
            if (box.icon == Icon::Critical)
                result.errorBoxes.push_back(box.title + ": " + box.prompt.substr(0, box.prompt.find_first_of("\r\n")));
        }
        return result;
    }

    // Everything back to a sound bus and handheld for the second run.
    void clearFaults()
    {
        fx_->sim.faults() = sim::Faults{};
        fx_->sim.setTraffic({});
        until_ = nullptr;
        fx_->sim.handheld().setVersionAfterRestart(package_.major, package_.minor);
        arm_ = nullptr;
    }

    Simulator& simulator() { return fx_->sim; }
    const std::vector<std::uint8_t>& flash() { return fx_->sim.handheld().flash(); }

private:
    static sim::SimulatorConfig configFor(const sim::DemoPackage& package, const sim::Faults& faults,
                                          double pageProgramSeconds)
    {
        sim::SimulatorConfig config;
        config.timing = sim::TimingModel::loconet();
        if (pageProgramSeconds >= 0)
            config.timing.pageProgramSeconds = pageProgramSeconds;
        config.handheld.majorAfterRestart = package.major;
        config.handheld.minorAfterRestart = package.minor;
        config.faults = faults;
        return config;
    }

    void phaseBegins(Phase phase)
    {
        if (std::none_of(starts_.begin(), starts_.end(), [phase](const PhaseStart& p) { return p.phase == phase; }))
            starts_.push_back(PhaseStart{phase, fx_->sim.messagesFromPc(), fx_->sim.totalRequests(), fx_->clock.seconds()});
        if (!arm_ && until_ && phase != phase_ && (!untilPhase_ || phase == *untilPhase_)) {
            until_(fx_->sim, fx_->clock.seconds());
            until_ = nullptr;
        }
        if (arm_ && phase == phase_) {
            arm_(fx_->sim, fx_->clock.seconds());
            arm_ = nullptr;
        }
    }

    const sim::DemoPackage& package_;
    std::unique_ptr<Rig> fx_;
    Phase phase_ = Phase::FirmwareTransfer;
    Arm arm_;
    Arm until_;
    std::optional<Phase> untilPhase_;
    int waitYes_ = 0;
    std::vector<PhaseStart> starts_;
};

// --- faults, relative to the moment their phase begins ------------------

Arm dropEcho(int after)
{
    // The simulator counts echoes from the start of the run, so the offset is added to the count
    // so far. With 40 echoes behind it, dropEcho(5) drops the 45th; 1 means the very next one.
    return [after](Simulator& s, double) { s.faults().dropEchoNth = s.echoCount() + after; };
}

Arm corruptMessage(int after)
{
    // Counts the messages to the PC, a different counter from that of the echoes, so the same
    // number hits another place.
    return [after](Simulator& s, double) { s.faults().corruptBusByteNth = s.messagesToPc() + after; };
}

Arm ignoreRequest(RequestKind kind, int after, int count = 1)
{
    // The position is counted within the one kind. After 12 buffer writes,
    // ignoreRequest(K::WriteSpi, 3) leaves the 15th unanswered, however many other requests lie
    // between. The kind is stored as an int, hence the cast.
    return [kind, after, count](Simulator& s, double) {
        s.faults().ignoreRequestKind = static_cast<int>(kind);
        s.faults().ignoreNth = s.requestCount(kind) + after;
        s.faults().ignoreCount = count;
    };
}

Arm ignoreAnyRequest(int after)
{
    // Here the requests of all kinds share one count, so the fault can fall on any kind.
    return [after](Simulator& s, double) { s.faults().ignoreRequestNth = s.totalRequests() + after; };
}

Arm silentHandheldIn(double seconds)
{
    // The fault holds an absolute time: armed at 30 s with a delay of 20, the silence begins at 50
    // s. No end is set, so it lasts until clearFaults.
    return [seconds](Simulator& s, double now) { s.faults().silentHandheldFromSeconds = now + seconds; };
}

Arm silentStation()
{
    return [](Simulator& s, double now) { s.faults().silentStationFromSeconds = now; };
}

Arm unplugIn(double seconds)
{
    // Also an absolute time. The interface counts as connected again for the second run once
    // clearFaults has reset the faults.
    return [seconds](Simulator& s, double now) { s.faults().unplugAtSeconds = now + seconds; };
}

Arm corruptReadBacks(int page, int count)
{
    // The page is given by its flash address, not by its number, and does not depend on the
    // counters.
    return [page, count](Simulator& s, double) {
        s.faults().corruptReadBackPage = page;
        s.faults().corruptReadBacks = count;
    };
}

Arm storeWrong(int address)
{
    return [address](Simulator& s, double) {
        s.faults().storeWrongAddress = address;
        s.faults().storeWrongCount = 1;
    };
}

// The next page copy is acknowledged but not run.
Arm loseNextCopy()
{
    return [](Simulator& s, double) { s.faults().loseCopyNth = s.requestCount(RequestKind::PageToBuffer1) + 1; };
}

Arm chipWithoutCompare()
{
    return [](Simulator& s, double) { s.faults().chipWithoutCompare = true; };
}

Arm compareAlwaysEqual()
{
    return [](Simulator& s, double) { s.faults().compareAlwaysEqual = true; };
}

Arm neverAnnounce()
{
    return [](Simulator& s, double) { s.faults().neverAnnounce = true; };
}

Arm announceLoco(int address)
{
    // This and the other settings without a counter or time hold from the moment the phase begins
    // until clearFaults.
    return [address](Simulator& s, double) { s.faults().announceLocoAddress = address; };
}

Arm announceLate(double seconds)
{
    return [seconds](Simulator& s, double) { s.faults().extraAnnounceDelaySeconds = seconds; };
}

Arm wrongVersionAfterRestart(int major, int minor)
{
    // This changes the handheld itself and not the faults, which is why clearFaults has to set the
    // version back by its own call.
    return [major, minor](Simulator& s, double) { s.handheld().setVersionAfterRestart(major, minor); };
}

Arm randomLoss(int oneIn, unsigned seed)
{
    // The fixed seed makes the losses repeatable, so a run that goes wrong can be run again with
    // the same result.
    return [oneIn, seed](Simulator& s, double) {
        s.faults().loseOneIn = oneIn;
        s.faults().lossSeed = seed;
    };
}

// Pages are counted from 0, so this is the second page of the firmware.
constexpr int kFirmwarePage1 = kFirmwareBaseAddress + kFlashPageSize;

std::vector<FaultCase> matrixCases(const sim::DemoPackage& package)
{
    using P = Phase;
    using K = RequestKind;
    return {
        {"drop the 5th echo", P::FirmwareTransfer, dropEcho(5)},
        {"corrupt the 6th message to the PC", P::FirmwareTransfer, corruptMessage(6)},
        {"no answer to the 3rd buffer write", P::FirmwareTransfer, ignoreRequest(K::WriteSpi, 3)},
        {"no answer to the 200th request", P::FirmwareTransfer, ignoreAnyRequest(200)},
        {"no answer to a page program", P::FirmwareTransfer, ignoreRequest(K::ProgramBuffer1, 2)},
        {"handheld silent after 20 s", P::FirmwareTransfer, silentHandheldIn(20)},
        {"read-back of page 1 corrupted once", P::FirmwareTransfer, corruptReadBacks(kFirmwarePage1, 1)},
        {"read-back of page 1 corrupted 5 times", P::FirmwareTransfer, corruptReadBacks(kFirmwarePage1, 5)},
        {"interface unplugged after 20 s", P::FirmwareTransfer, unplugIn(20)},
        {"random loss of 1 in 300 messages", P::FirmwareTransfer, randomLoss(300, 1)},
        {"flash chip without the compare", P::FirmwareTransfer, chipWithoutCompare()},
        {"flash compare always reports equal", P::FirmwareTransfer, compareAlwaysEqual()},
        {"store fault in a byte the last page keeps", P::FirmwareTransfer, storeWrong(kLastFirmwarePage + 200)},
        {"page copy of the last page lost", P::FirmwareTransfer, loseNextCopy()},

        {"drop the restart request's echo", P::RestartWait, dropEcho(1)},
        {"corrupt the loco request", P::RestartWait, corruptMessage(2)},
        {"no answer to the restart request", P::RestartWait, ignoreRequest(K::Restart, 1)},
        {"no answer to the acknowledgement request", P::RestartWait, ignoreRequest(K::Pm01, 1)},
        {"no answer to the version request", P::RestartWait, ignoreRequest(K::VersionRequest, 1)},
        {"no loco request after the restart", P::RestartWait, neverAnnounce()},
        {"loco request 100 s late", P::RestartWait, announceLate(100)},
        {"wrong loco announced", P::RestartWait, announceLoco(99)},
        {"wrong version after the restart", P::RestartWait, wrongVersionAfterRestart(package.major, package.minor + 1)},
        {"handheld silent after its restart", P::RestartWait, silentHandheldIn(1)},
        {"interface unplugged during the wait", P::RestartWait, unplugIn(2)},

        {"drop the 10th echo", P::DataUpload, dropEcho(10)},
        {"corrupt the 10th message to the PC", P::DataUpload, corruptMessage(10)},
        {"no answer to the first version request", P::DataUpload, ignoreRequest(K::VersionRequest, 1)},
        {"no answer to the 5th buffer write", P::DataUpload, ignoreRequest(K::WriteSpi, 5)},
        {"no answer to a page copy", P::DataUpload, ignoreRequest(K::PageToBuffer1, 2)},
        {"no answer to a page program", P::DataUpload, ignoreRequest(K::ProgramBuffer1, 2)},
        {"handheld silent after 5 s", P::DataUpload, silentHandheldIn(5)},
        {"interface unplugged after 5 s", P::DataUpload, unplugIn(5)},
        {"random loss of 1 in 300 messages", P::DataUpload, randomLoss(300, 1)},
        {"store fault in a text byte not written", P::Texts, storeWrong(textRecordAddress(0, 1) + 5)},
        {"store fault in a text byte written", P::Texts, storeWrong(textRecordAddress(0, 0) + 2)},
        {"page copy of a text page lost", P::Texts, loseNextCopy()},
        {"store fault in a turnout list byte not written", P::Symbols, storeWrong(kTurnoutListPage + 400)},
        {"flash chip without the compare", P::Texts, chipWithoutCompare()},
        {"store fault in a configuration byte not written", P::Configuration, storeWrong(kConfigurationRecord + 300)},

        {"drop the 2nd echo", P::Configuration, dropEcho(2)},
        {"corrupt the 3rd message to the PC", P::Configuration, corruptMessage(3)},
        {"no answer to the record read", P::Configuration, ignoreRequest(K::ReadFlashToSpi, 1)},
        {"no answer to a buffer read", P::Configuration, ignoreRequest(K::ReadSpi, 3)},
        {"no answer to the page program", P::Configuration, ignoreRequest(K::ProgramBuffer1, 1)},
        {"read-back of the record corrupted once", P::Configuration, corruptReadBacks(kConfigurationRecord, 1)},
        {"handheld silent", P::Configuration, silentHandheldIn(0)},
        {"interface unplugged", P::Configuration, unplugIn(0.05)},
        {"command station silent (leaving its update mode)", P::Configuration, silentStation()},
    };
}

// Up to `limit` addresses where the flash differs from the reference.
std::string differencesText(const std::vector<std::uint8_t>& flash, const std::vector<std::uint8_t>& reference,
                            int limit = 4)
{
    // The reference must be at least as long as the flash, since the loop runs over the flash's
    // length and reads both. The total goes on counting past the limit: with six differences and a
    // limit of 4, four are listed and the text ends in "(6 bytes differ)".
    std::string text;
    int shown = 0;
    int total = 0;
    for (std::size_t a = 0; a < flash.size(); ++a) {
        if (flash[a] == reference[a])
            continue;
        if (++total <= limit) {
            // Even with an address of 16 digits an item has 38 characters, so it is not cut off.
            char item[64];
            // shown is still 0 for the first item, which therefore gets no comma in front.
            std::snprintf(item, sizeof item, "%s0x%06zX: %02X instead of %02X", shown++ ? ", " : "", a, flash[a],
                          reference[a]);
            text += item;
        }
    }
    return text + " (" + std::to_string(total) + " bytes differ)";
}

struct Figures {
    int runs = 0;
    int exact = 0;
    int failed = 0;
    int silent = 0;
    int protocol = 0;  // runs in which the simulator recorded a protocol fault
};

// A clean whole update: the flash every faulty run is held against.
bool referenceRun(const sim::DemoPackage& package, std::vector<std::uint8_t>& reference, int& echoes,
                  int& messagesToPc, int& requests, std::vector<MatrixRun::PhaseStart>* starts = nullptr,
                  std::vector<int>* requestsOfKind = nullptr, double* seconds = nullptr)
{
    MatrixRun clean(package);
    const RunResult result = clean.run(clean.flash());
    if (seconds)
        *seconds = clean.seconds();
    if (starts)
        *starts = clean.phaseStarts();
    if (requestsOfKind) {
        requestsOfKind->clear();
        for (int kind = 0; kind < static_cast<int>(RequestKind::Unknown); ++kind)
            requestsOfKind->push_back(clean.simulator().requestCount(static_cast<RequestKind>(kind)));
    }
    for (const auto& fault : result.protocolFaults)
        std::printf("reference run: protocol fault: %s\n", fault.c_str());
    reference = clean.flash();
    echoes = clean.simulator().echoCount();
    messagesToPc = clean.simulator().messagesToPc();
    requests = clean.simulator().totalRequests();
    const auto differences = sim::checkFlashAgainstPackage(reference, package);
    for (const auto& line : differences)
        std::printf("reference run: flash differs from the package: %s\n", line.c_str());
    if (!result.reportedSuccess)
        std::printf("reference run: the clean update did not report success\n");
    return result.reportedSuccess && differences.empty() && result.protocolFaults.empty();
}

int runMatrix(const sim::DemoPackage& package)
{
    std::vector<std::uint8_t> reference;
    int echoes = 0, messagesToPc = 0, requests = 0;
    if (!referenceRun(package, reference, echoes, messagesToPc, requests))
        return 2;

    std::printf("%-50s %-18s %-28s %s\n", "fault", "phase", "outcome", "second clean run");
    int cases = 0, exact = 0, failed = 0, completed = 0, silent = 0, protocol = 0;
    for (const auto& c : matrixCases(package)) {
        ++cases;
        MatrixRun run(package);
        run.armAt(c.phase, c.arm);
        const RunResult first = run.run(reference);
        protocol += first.protocolFaults.empty() ? 0 : 1;
        for (const auto& fault : first.protocolFaults)
            std::printf("    PROTOCOL FAULT: %s\n", fault.c_str());
        std::string outcome;
        std::string second = "-";
        if (first.reportedSuccess && first.flashExact) {
            outcome = "success, flash exact";
            ++exact;
        } else if (first.reportedSuccess) {
            outcome = "SILENT CORRUPTION";
            ++silent;
        } else {
            outcome = "failure reported";
            ++failed;
            run.clearFaults();
            const RunResult again = run.run(reference);
            const bool ok = again.reportedSuccess && again.flashExact;
            completed += ok ? 1 : 0;
            second = ok ? "completes the update" : again.reportedSuccess ? "success, flash WRONG" : "fails";
        }
        std::printf("%-50s %-18s %-28s %s\n", c.fault.c_str(), phaseName(c.phase), outcome.c_str(), second.c_str());
        if (first.reportedSuccess && !first.flashExact) {
            std::printf("    flash: %s\n", differencesText(run.flash(), reference).c_str());
            for (const auto& line : sim::checkFlashAgainstPackage(run.flash(), package))
                std::printf("    against the package: %s\n", line.c_str());
        }
    }
    std::printf("\ncases %d: success with exact flash %d, failure reported %d (a second clean run completed %d of "
                "them)\n",
                cases, exact, failed, completed);
    std::printf("silent corruptions: %d\n", silent);
    std::printf("runs with protocol faults: %d\n", protocol);
    return silent == 0 && protocol == 0 ? 0 : 1;
}

// One whole update with faults set from the start; counts into `figures`.
RunResult sampleRun(const sim::DemoPackage& package, const std::vector<std::uint8_t>& reference,
                    const sim::Faults& faults, Figures& figures, const std::string& label,
                    double pageProgramSeconds = -1)
{
    MatrixRun run(package, faults, pageProgramSeconds);
    const RunResult result = run.run(reference);
    ++figures.runs;
    if (!result.protocolFaults.empty()) {
        ++figures.protocol;
        std::printf("  PROTOCOL FAULT with %s: %s\n", label.c_str(), result.protocolFaults.front().c_str());
    }
    if (result.reportedSuccess && result.flashExact)
        ++figures.exact;
    else if (result.reportedSuccess) {
        ++figures.silent;
        std::printf("  SILENT CORRUPTION with %s: %s\n", label.c_str(),
                    differencesText(run.flash(), reference).c_str());
    } else
        ++figures.failed;
    return result;
}

void printShare(const char* what, const Figures& f)
{
    std::printf("%-34s runs %5d  success with exact flash %5d (%5.1f %%)  failure reported %5d"
                "  silent corruptions %d  protocol faults %d\n",
                what, f.runs, f.exact, f.runs ? 100.0 * f.exact / f.runs : 0.0, f.failed, f.silent, f.protocol);
}

int runFigures(const sim::DemoPackage& package, int samples, int seeds)
{
    std::vector<std::uint8_t> reference;
    int echoes = 0, messagesToPc = 0, requests = 0;
    if (!referenceRun(package, reference, echoes, messagesToPc, requests))
        return 2;
    std::printf("clean whole update: %d messages of the PC (echoes), %d messages to the PC, %d requests\n", echoes,
                messagesToPc, requests);

    // Positions spread evenly over the whole update, from the first message to the last.
    const auto position = [samples](int i, int total) {
        return samples <= 1 ? 1 : 1 + static_cast<int>(static_cast<long long>(i) * (total - 1) / (samples - 1));
    };
    Figures echoFigures, requestFigures, corruptFigures, all;
    for (int i = 0; i < samples; ++i) {
        sim::Faults drop;
        drop.dropEchoNth = position(i, echoes);
        sampleRun(package, reference, drop, echoFigures, "echo " + std::to_string(drop.dropEchoNth) + " dropped");
        sim::Faults unanswered;
        unanswered.ignoreRequestNth = position(i, requests);
        sampleRun(package, reference, unanswered, requestFigures,
                  "request " + std::to_string(unanswered.ignoreRequestNth) + " unanswered");
        sim::Faults corrupt;
        corrupt.corruptBusByteNth = position(i, messagesToPc);
        sampleRun(package, reference, corrupt, corruptFigures,
                  "message " + std::to_string(corrupt.corruptBusByteNth) + " to the PC corrupted");
    }
    for (const Figures* f : {&echoFigures, &requestFigures, &corruptFigures}) {
        all.runs += f->runs;
        all.exact += f->exact;
        all.failed += f->failed;
        all.silent += f->silent;
        all.protocol += f->protocol;
    }
    std::printf("\nsingle faults, %d positions each over a whole update:\n", samples);
    printShare("  one dropped echo", echoFigures);
    printShare("  one unanswered request", requestFigures);
    printShare("  one corrupted message", corruptFigures);
    printShare("  all single faults", all);

    Figures loss;
    for (int seed = 1; seed <= seeds; ++seed) {
        sim::Faults faults;
        faults.loseOneIn = 10000;
        faults.lossSeed = static_cast<unsigned>(seed);
        sampleRun(package, reference, faults, loss, "random loss, seed " + std::to_string(seed));
    }
    std::printf("\nrandom loss of 1 in 10,000 messages: %d of %d whole updates succeeded (flash exact), "
                "failure reported %d, silent corruptions %d\n",
                loss.exact, loss.runs, loss.failed, loss.silent);
    const int silent = all.silent + loss.silent;
    const int protocol = all.protocol + loss.protocol;
    std::printf("silent corruptions: %d\nruns with protocol faults: %d\n", silent, protocol);
    return silent == 0 && protocol == 0 ? 0 : 1;
}

// A message held back by a busy bus (its copies follow it), then one request
// of the devices' count unanswered 1..8 requests after it, from the fourth
// message of each phase on; and every page program slower than its limit,
// with one lost request.
int runLateAnswers(const sim::DemoPackage& package)
{
    gDataReadBack = false;
    std::vector<std::uint8_t> reference;
    int echoes = 0, messagesToPc = 0, requests = 0;
    std::vector<MatrixRun::PhaseStart> starts;
    if (!referenceRun(package, reference, echoes, messagesToPc, requests, &starts))
        return 2;
    // The characters are written last before the configuration: their page
    // copy, four buffer writes and the page program.
    for (const auto& start : std::vector<MatrixRun::PhaseStart>(starts)) {
        if (start.phase == Phase::Configuration)
            starts.push_back(MatrixRun::PhaseStart{Phase::DataUpload, start.messages - 9, start.requests - 9, start.seconds});
    }
    constexpr double kHolds[] = {1.90, 1.93, 1.95, 1.97, 1.975, 2.0, 2.05};
    constexpr int kFirstHeld = 3;
    Figures all;
    std::printf("%-18s %6s %s\n", "phase", "hold", "outcomes for the unanswered request 1..8 later");
    for (const auto& start : starts) {
        if (start.phase == Phase::RestartWait || start.phase == Phase::Detection)
            continue;
        const char* phase = start.phase == Phase::DataUpload ? "characters" : phaseName(start.phase);
        for (const double hold : kHolds) {
            std::string outcomes;
            for (int later = 1; later <= 8; ++later) {
                sim::Faults faults;
                faults.delayPcMessageNth = start.messages + kFirstHeld;
                faults.delayPcMessageSeconds = hold;
                faults.ignoreRequestNth = start.requests + kFirstHeld + later;
                const int silentBefore = all.silent;
                const int failedBefore = all.failed;
                char label[96];
                std::snprintf(label, sizeof label, "%s, hold %.3f s, request %d later unanswered", phase, hold, later);
                sampleRun(package, reference, faults, all, label);
                outcomes += all.silent != silentBefore ? " SILENT" : all.failed != failedBefore ? " failed" : " exact";
            }
            std::printf("%-18s %6.3f%s\n", phase, hold, outcomes.c_str());
        }
    }
    Figures slow;
    for (const auto& start : starts) {
        if (start.phase != Phase::FirmwareTransfer && start.phase != Phase::Texts && start.phase != Phase::Configuration)
            continue;
        for (const int later : {1, 4, 8}) {
            sim::Faults faults;
            faults.ignoreRequestNth = start.requests + kFirstHeld + later;
            sampleRun(package, reference, faults, slow,
                      std::string("page program 2.05 s, ") + phaseName(start.phase) + ", a request lost", 2.05);
        }
    }
    // Two cases found on the real programs over a pseudo-terminal: the text
    // phase's 18 bytes at 0x120000 and 0x122000 went wrong with exit 0.
    sim::Faults heldText;
    heldText.delayPcMessageNth = 4563;
    heldText.delayPcMessageSeconds = 1.95;
    heldText.ignoreRequestNth = 4568;
    sampleRun(package, reference, heldText, all, "message 4563 held 1.95 s, request 4568 unanswered");
    sim::Faults lostInSlowProgram;
    lostInSlowProgram.ignoreRequestNth = 4701;
    sampleRun(package, reference, lostInSlowProgram, slow, "page program 2.05 s, request 4701 unanswered", 2.05);
    // A character landed at 0x0FC438: the page program held 1.95 s had four
    // copies, the last two came back after the first one's echo limit and
    // the last one's answer was taken for the next page copy's, which was lost.
    sim::Faults heldCharacterPage;
    for (const auto& start : starts) {
        if (start.phase == Phase::Configuration) {
            heldCharacterPage.delayPcMessageNth = start.messages - 9 + kFirstHeld;
            heldCharacterPage.delayPcMessageSeconds = 1.95;
            heldCharacterPage.ignoreRequestNth = start.requests - 9 + kFirstHeld + 4;
        }
    }
    sampleRun(package, reference, heldCharacterPage, all, "characters, page program held 1.95 s, next page copy lost");
    printShare("late answers", all);
    printShare("page program 2.05 s + lost request", slow);
    const int silent = all.silent + slow.silent;
    const int protocol = all.protocol + slow.protocol;
    std::printf("silent corruptions: %d\nruns with protocol faults: %d\n", silent, protocol);
    return silent == 0 && protocol == 0 ? 0 : 1;
}

// The busy layout: other devices' traffic of each mix during one phase at
// 5, 20 and 60 messages a second, and through a whole run at 20 a second
// with one unanswered request of each kind. Only silent corruptions and
// protocol faults fail the family; failed runs are counted and shown.
using sim::TrafficMix;

constexpr TrafficMix kMixes[] = {TrafficMix::Plain, TrafficMix::Imm, TrafficMix::Peer, TrafficMix::Select,
                                 TrafficMix::Layout};
constexpr double kRates[] = {5, 20, 60};
constexpr double kUnansweredRate = 20;

// One whole update with the traffic from the beginning of `phase` to the
// beginning of the next one (Detection with `wholeRun`: to the end). The data
// upload's first phase, the texts, begins as soon as it does: its traffic
// lasts the whole upload, until the configuration.
RunResult busyRun(const sim::DemoPackage& package, const std::vector<std::uint8_t>& reference, Phase phase,
                  const sim::Traffic& traffic, bool wholeRun, const sim::Faults& faults, Figures& figures,
                  const std::string& label)
{
    MatrixRun run(package, faults);
    run.armAt(phase, [traffic](Simulator& s, double) { s.setTraffic(traffic); },
              wholeRun ? Arm() : Arm([](Simulator& s, double) { s.setTraffic({}); }),
              phase == Phase::DataUpload ? std::optional<Phase>(Phase::Configuration) : std::nullopt);
    const RunResult result = run.run(reference);
    ++figures.runs;
    if (!result.protocolFaults.empty()) {
        ++figures.protocol;
        Simulator& s = run.simulator();
        std::printf("  PROTOCOL FAULT with %s: %s (the station was asked %d times to enter its update mode, %d times "
                    "to leave it)\n",
                    label.c_str(), result.protocolFaults.front().c_str(), s.requestCount(RequestKind::StationEnter),
                    s.requestCount(RequestKind::StationLeave));
    }
    if (result.reportedSuccess && result.flashExact) {
        ++figures.exact;
    } else if (result.reportedSuccess) {
        ++figures.silent;
        std::printf("  SILENT CORRUPTION with %s: %s\n", label.c_str(), differencesText(run.flash(), reference).c_str());
        for (const auto& line : sim::checkFlashAgainstPackage(run.flash(), package))
            std::printf("    against the package: %s\n", line.c_str());
    } else {
        ++figures.failed;
        std::printf("  failed with %s: %s\n", label.c_str(),
                    result.errorBoxes.empty() ? "(no error box)" : result.errorBoxes.back().c_str());
    }
    return result;
}

std::string outcomeCell(const RunResult& result)
{
    std::string cell = result.reportedSuccess && result.flashExact ? "exact" : result.reportedSuccess ? "SILENT" : "failed";
    return result.protocolFaults.empty() ? cell : cell + "+PROTO";
}

void add(Figures& to, const Figures& from)
{
    to.runs += from.runs;
    to.exact += from.exact;
    to.failed += from.failed;
    to.silent += from.silent;
    to.protocol += from.protocol;
}

int runBusyLayout(const sim::DemoPackage& package)
{
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> reference;
    int echoes = 0, messagesToPc = 0, requests = 0;
    std::vector<MatrixRun::PhaseStart> starts;
    std::vector<int> requestsOfKind;
    double cleanSeconds = 0;
    if (!referenceRun(package, reference, echoes, messagesToPc, requests, &starts, &requestsOfKind, &cleanSeconds))
        return 2;
    const char* path = gOwnEchoFirst ? "the LocoNet server that reports our message before the bus (own-echo-first)"
                                     : "the serial interface";
    std::printf("busy layout through %s\nthe phases of a clean run:", path);
    for (std::size_t i = 0; i < starts.size(); ++i)
        std::printf("%s %s %.1f s", i ? "," : "", phaseName(starts[i].phase),
                    (i + 1 < starts.size() ? starts[i + 1].seconds : cleanSeconds) - starts[i].seconds);
    std::printf("\n");
    Figures byMixRate[std::size(kMixes)][std::size(kRates)];
    unsigned seed = 1;
    if (gBusyPhases) {
        std::printf("\ntraffic during one phase (data upload: all of it, the texts to the configuration):\n%-7s %5s",
                    "mix", "rate");
        for (const auto& start : starts)
            std::printf(" %-18s", phaseName(start.phase));
        std::printf("\n");
    }
    for (std::size_t m = 0; m < std::size(kMixes) && gBusyPhases; ++m) {
        for (std::size_t r = 0; r < std::size(kRates); ++r) {
            std::string cells;
            for (const auto& start : starts) {
                char label[96];
                std::snprintf(label, sizeof label, "%s %.0f/s during the %s", sim::trafficMixName(kMixes[m]),
                              kRates[r], phaseName(start.phase));
                const RunResult result = busyRun(package, reference, start.phase, {kRates[r], kMixes[m], seed++},
                                                 false, {}, byMixRate[m][r], label);
                char cell[32];
                std::snprintf(cell, sizeof cell, " %-18s", outcomeCell(result).c_str());
                cells += cell;
            }
            std::printf("%-7s %5.0f%s\n", sim::trafficMixName(kMixes[m]), kRates[r], cells.c_str());
        }
    }

    // Seeds of their own, whichever part runs.
    seed = 1000;
    if (gBusyUnanswered) {
        std::printf("\ntraffic through the whole run at %.0f/s, one request of each kind unanswered (the middle one "
                    "of its kind in a clean run):\n%-20s",
                    kUnansweredRate, "request");
        for (const TrafficMix mix : kMixes)
            std::printf(" %-13s", sim::trafficMixName(mix));
        std::printf("\n");
    }
    Figures unanswered[std::size(kMixes)];
    for (int kind = 0; kind < static_cast<int>(RequestKind::Unknown) && gBusyUnanswered; ++kind) {
        // Display messages and the restart request have no answer to lose.
        if (kind == static_cast<int>(RequestKind::StationDisplay) || kind == static_cast<int>(RequestKind::Restart) ||
            requestsOfKind[static_cast<std::size_t>(kind)] == 0)
            continue;
        const int nth = (requestsOfKind[static_cast<std::size_t>(kind)] + 1) / 2;
        std::string cells;
        for (std::size_t m = 0; m < std::size(kMixes); ++m) {
            sim::Faults faults;
            faults.ignoreRequestKind = kind;
            faults.ignoreNth = nth;
            char label[128];
            std::snprintf(label, sizeof label, "%s %.0f/s, %s %d of %d unanswered", sim::trafficMixName(kMixes[m]),
                          kUnansweredRate, sim::requestKindName(static_cast<RequestKind>(kind)), nth,
                          requestsOfKind[static_cast<std::size_t>(kind)]);
            const RunResult result = busyRun(package, reference, Phase::Detection,
                                             {kUnansweredRate, kMixes[m], seed++}, true, faults, unanswered[m], label);
            char cell[32];
            std::snprintf(cell, sizeof cell, " %-13s", outcomeCell(result).c_str());
            cells += cell;
        }
        std::printf("%-20s%s\n", sim::requestKindName(static_cast<RequestKind>(kind)), cells.c_str());
    }

    std::printf("\n%-7s %5s %5s %6s %7s %7s %16s\n", "mix", "rate", "runs", "exact", "failed", "silent",
                "protocol faults");
    Figures all;
    for (std::size_t m = 0; m < std::size(kMixes); ++m) {
        for (std::size_t r = 0; r < std::size(kRates) && gBusyPhases; ++r) {
            const Figures& f = byMixRate[m][r];
            std::printf("%-7s %5.0f %5d %6d %7d %7d %16d\n", sim::trafficMixName(kMixes[m]), kRates[r], f.runs, f.exact,
                        f.failed, f.silent, f.protocol);
            add(all, f);
        }
        const Figures& f = unanswered[m];
        if (gBusyUnanswered)
            std::printf("%-7s %5.0f %5d %6d %7d %7d %16d   (one request unanswered)\n", sim::trafficMixName(kMixes[m]),
                        kUnansweredRate, f.runs, f.exact, f.failed, f.silent, f.protocol);
        add(all, f);
    }
    printShare("busy layout", all);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("silent corruptions: %d\nruns with protocol faults: %d\nfailed runs (reported): %d\n"
                "%d runs in %.0f s\n",
                all.silent, all.protocol, all.failed, all.runs, seconds);
    return all.silent == 0 && all.protocol == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each line as soon as it is known
    bool figures = false;
    bool lateAnswers = false;
    bool busyLayout = false;
    int samples = 100;
    int seeds = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--figures")
            figures = true;
        else if (option == "--late-answers")
            lateAnswers = true;
        else if (option == "--busy-layout")
            busyLayout = true;
        else if (option == "--own-echo-first")
            gOwnEchoFirst = true;
        else if (option == "--part" && i + 1 < argc && (std::string(argv[i + 1]) == "phases" ||
                                                         std::string(argv[i + 1]) == "unanswered")) {
            gBusyPhases = std::string(argv[++i]) == "phases";
            gBusyUnanswered = !gBusyPhases;
        }
        else if ((option == "--samples" || option == "--seeds") && i + 1 < argc)
            (option == "--samples" ? samples : seeds) = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: fault_matrix [--late-answers |\n"
                                 "                     --busy-layout [--own-echo-first] [--part phases|unanswered] |\n"
                                 "                     --figures [--samples N] [--seeds N]]\n");
            return 2;
        }
    }

    const fs::path folder = fs::temp_directory_path() / ("korvo-fault-matrix-" + std::to_string(::getpid()));
    sim::DemoPackageOptions options;
    if (!figures) {
        // Every block of a package, shorter: every 16th text, four characters.
        options.textStep = 16;
        options.characterCount = 4;
    }
    const auto package = sim::writeDemoPackage(folder.string(), options);
    const int status = figures        ? runFigures(package, samples, seeds)
                       : lateAnswers ? runLateAnswers(package)
                       : busyLayout  ? runBusyLayout(package)
                                     : runMatrix(package);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
