// Whole updates through a network port on virtual time: the simulator's bus
// behind its LocoNet server in each order in which servers in the field
// answer, with a failed SEND and with lines to be ignored, and as raw bytes;
// and a connection lost in the middle of a run.
#include "connection/interface_port.h"
#include "connection/network_port.h"
#include "demo_package.h"
#include "fake_byte_stream.h"
#include "fake_host_resolver.h"
#include "lbserver_session.h"
#include "package/package_index.h"
#include "package_files.h"
#include "sim_fixture.h"
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvo::test {
namespace {

struct NetworkRunCase {
    const char* name;
    const char* portText;
    sim::LbServerBehaviour server;
};

// The simulator is not the port here, as it is in SimFixture. Bytes go from the link through
// NetworkPort and the fake stream to the simulated bus, and return the same way, with the server
// session in between for LocoNet servers.
class NetworkUpdate : public ::testing::Test {
protected:
    // Wires everything first and opens the port last. An ASSERT in here leaves only this function,
    // so callers must check HasFatalFailure() before they run an update.
    void start(const NetworkRunCase& c)
    {
        sim::DemoPackageOptions options;
        options.textStep = 16;
        options.characterCount = 4;
        package = sim::writeDemoPackage(folder.file("package"), options);
        sim::SimulatorConfig config;
        // After its restart the handheld has to report the package's version, or the run could not
        // confirm the firmware.
        config.handheld.majorAfterRestart = package.major;
        config.handheld.minorAfterRestart = package.minor;
        simulator = std::make_unique<sim::Simulator>(scheduler, config);
        if (isLbServer(c.portText)) {
            // The first callback carries the server's output to the client's stream, the second
            // puts a client's message on the simulated bus.
            session = std::make_unique<sim::LbServerSession>(
                c.server, [this](const Bytes& bytes) { stream.receive(bytes); },
                [this](const Bytes& message) { simulator->fromPc(message); });
            stream.onWrite = [this](const Bytes& bytes) { session->fromClient(bytes); };
            simulator->setPcOutput(
                [this](const Bytes& message, bool echo) { session->fromBus(message, echo); });
        } else {
            // Raw bytes need no translation, so the echo flag that the session receives is dropped
            // on this route.
            stream.onWrite = [this](const Bytes& bytes) { simulator->fromPc(bytes); };
            simulator->setPcOutput([this](const Bytes& message, bool) { stream.receive(message); });
        }
        ctx.settings.InterfaceType = "3";
        ctx.settings.ComPortNr = c.portText;
        network.setReceiveHandler([this] { ctx.link.receiveWaitingBytes(); });
        LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, package.indexPath);
        ASSERT_EQ(OpenInterfacePort(ctx.interfaceConnection()), 0);
        // Only a LocoNet server has a session; it starts once the port is open.
        if (session)
            session->start();
    }

    static bool isLbServer(const std::string& text) { return text.rfind("lbserver://", 0) == 0; }

    // Checks the run's own report and then the simulated flash itself, so a run that merely claims
    // success does not pass.
    void expectCompleteUpdate(const RunOutcome& outcome)
    {
        EXPECT_TRUE(outcome.reachedEnd) << outcome.failure;
        EXPECT_TRUE(outcome.firmwareConfirmed);
        EXPECT_EQ(outcome.uploadResult, kOk);
        EXPECT_TRUE(outcome.failure.empty()) << outcome.failure;
        const auto differences = sim::checkFlashAgainstPackage(simulator->handheld().flash(), package);
        // The streamed text is evaluated only when the check fails, and then the list has a first
        // entry to show.
        EXPECT_TRUE(differences.empty()) << differences.front();
        EXPECT_TRUE(simulator->violations().empty()) << simulator->violations().front();
        EXPECT_EQ(ui.countBoxes("Message kann nicht gesendet werden!"), 0);
        for (const auto& box : ui.boxes)
            EXPECT_NE(box.title, "Timeout") << box.prompt;
    }

    // Members are built in this order and each may use only those above it: clock, pump, then
    // stream and resolver, then the port, then the context. The simulator and the session are
    // pointers because start() can build them only once the package and the case are known.
    TempFolder folder;
    sim::DemoPackage package;
    VirtualClock clock;
    VirtualEventPump pump{clock};
    ScriptedUserInterface ui;
    PumpScheduler scheduler{pump};
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<sim::LbServerSession> session;
    FakeByteStream stream{pump};
    FakeHostResolver resolver;
    NetworkPort network{stream, pump, resolver.resolver()};
    Context ctx{clock, pump, network, ui};
};

// The parameter is added on top of the plain fixture, so that TEST_F can use NetworkUpdate without
// one.
class NetworkUpdateCases : public NetworkUpdate, public ::testing::WithParamInterface<NetworkRunCase> {};

TEST_P(NetworkUpdateCases, CompletesWithTheFlashAsThePackageSays)
{
    const auto& c = GetParam();
    start(c);
    if (HasFatalFailure())
        return;
    const RunOutcome outcome = RunUpdate(ctx.updateRun());
    expectCompleteUpdate(outcome);
    // A failed SEND must be counted once and still not harm the update, whose flash has just been
    // found complete.
    EXPECT_EQ(ctx.link.counters().copiesNotSent, c.server.sentErrorNth > 0 ? 1 : 0);
    if (!session)
        return;
    // Lines to be ignored were ignored, and none of them was decoded.
    const auto& counters = network.lbServerCounters();
    EXPECT_EQ(counters.sentErrors, c.server.sentErrorNth > 0 ? 1 : 0);
    // Each noise block accounts for two dropped lines and one unknown line: 12 blocks would give
    // 24 and 12.
    EXPECT_EQ(counters.droppedLines, 2 * session->noiseBlocks());
    EXPECT_EQ(counters.unknownLines, session->noiseBlocks());
    // Without this lower bound the equalities above would also hold with no noise at all, as 0 ==
    // 0.
    if (c.server.noiseEvery > 0) {
        EXPECT_GT(session->noiseBlocks(), 10);
    }
}

using Order = sim::LbServerOrder;
// The braces hold the answer order, then sentErrorNth, then noiseEvery; 0 in the last two turns
// that disturbance off.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkUpdateCases,
    ::testing::Values(NetworkRunCase{"EchoThenSent", "lbserver://127.0.0.1", {Order::EchoThenSent, 0, 0}},
                      NetworkRunCase{"SentFirst", "lbserver://127.0.0.1", {Order::SentFirst, 0, 0}},
                      NetworkRunCase{"OwnEchoFirst", "lbserver://127.0.0.1", {Order::OwnEchoFirst, 0, 0}},
                      NetworkRunCase{"SentErrorForOneMessage", "lbserver://127.0.0.1", {Order::EchoThenSent, 300, 0}},
                      NetworkRunCase{"SentErrorWhenTheServerEchoesFirst", "lbserver://127.0.0.1",
                                     {Order::OwnEchoFirst, 300, 0}},
                      NetworkRunCase{"LinesToBeIgnored", "lbserver://127.0.0.1", {Order::SentFirst, 0, 97}},
                      NetworkRunCase{"RawTcp", "tcp://127.0.0.1:2000", {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(NetworkUpdate, AConnectionLostMidRunEndsItAsAnUnpluggedInterface)
{
    start({"", "lbserver://127.0.0.1", {}});
    if (HasFatalFailure())
        return;
    // Questions after the loss (whether to wait on for the handheld) get No.
    pump.scheduleIn(5.0, [this] {
        // Runs from inside RunUpdate(), when the pump reaches 5 s after this point in virtual
        // time. Until then questions are still answered Yes, which lets the run get going.
        stream.lose();
        ui.defaultAnswer = Answer::No;
    });
    const RunOutcome outcome = RunUpdate(ctx.updateRun());
    EXPECT_FALSE(outcome.firmwareConfirmed);
    EXPECT_FALSE(outcome.failure.empty());
    EXPECT_GE(ui.countBoxes("Message kann nicht gesendet werden!"), 1);
    // The test has not closed the port, so the port itself must have taken note of the loss.
    EXPECT_FALSE(network.isOpen());
    // Differences must remain: they show that the connection went before the data was complete,
    // not after.
    EXPECT_FALSE(sim::checkFlashAgainstPackage(simulator->handheld().flash(), package).empty());
    // The port is released as after an unplugged interface.
    CloseInterfacePort(ctx.interfaceConnection());
    // Closing has to give up the hold even though the network port was no longer open.
    EXPECT_FALSE(ctx.portState.held);
}

} // namespace
} // namespace korvo::test
