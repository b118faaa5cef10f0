// The network port behind the serial-port seam: opening with the settings'
// port text, the host's addresses tried in turn, its failures as the user
// sees them, and what goes over the stream for raw bytes and for a LocoNet
// server.
#include "app/context.h"
#include "connection/interface_port.h"
#include "connection/network_port.h"
#include "connection/serial_or_network_port.h"
#include "fake_byte_stream.h"
#include "fake_host_resolver.h"
#include "fake_serial_port.h"
#include "scripted_ui.h"
#include "test_port.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvo::test {
namespace {

// Runs the application's link over a port that is either serial or network, with fakes for the
// serial port, the byte stream, the resolver and the clock. toggle() stores the port text and
// opens or closes through the same call the program uses; the text decides which of the two ports
// is taken. What the link writes is recorded in stream.writes, and what a test passes to
// stream.receive() reaches the link through the receive handler while the pump waits for events.
// Time is virtual, so limits and delays can be checked exactly. The members are built in the order
// they stand, as the later ones hold references to the earlier ones.
class NetworkPortTest : public ::testing::Test {
protected:
    NetworkPortTest()
    {
        // Type 1 has a start-up of its own. It is set here on purpose, so that the tests can show
        // a network port opening without it.
        ctx.settings.InterfaceType = "1";
        port.setReceiveHandler([this] { ctx.link.receiveWaitingBytes(); });
    }

    // Opens a closed port and closes an open one. Both give 0 on success, and a failed opening
    // gives 1, so a test that calls this twice must check isOpen() to know the state.
    int toggle(const std::string& portText)
    {
        ctx.settings.ComPortNr = portText;
        return ToggleInterfacePort(ctx.interfaceConnection());
    }

    VirtualClock clock;
    VirtualEventPump pump{clock};
    ScriptedUserInterface ui;
    FakeSerialPort serial{pump};
    FakeByteStream stream{pump};
    FakeHostResolver resolver;
    NetworkPort network{stream, pump, resolver.resolver()};
    SerialOrNetworkPort port{serial, network};
    Context ctx{clock, pump, port, ui};
};

struct ConnectFailureCase {
    const char* portText;
    std::optional<ConnectErrorKind> streamFails;   // unset: the resolver knows no such host
    const char* box;
};

class ConnectFailures : public NetworkPortTest, public ::testing::WithParamInterface<ConnectFailureCase> {};

TEST_P(ConnectFailures, NameHostAndPortInTheBoxOfAPortThatCannotBeOpened)
{
    const auto& c = GetParam();
    // Unset for the unknown host: the stream would then accept, so the failure can come from the
    // resolver alone.
    stream.refuseWith = c.streamFails;
    EXPECT_EQ(toggle(c.portText), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, c.box);
    EXPECT_EQ(ui.boxes[0].title, "ComPort Fehler!");
    EXPECT_EQ(ui.statuses.back(), "Fehler");
    EXPECT_FALSE(port.isOpen());
    // Numeric addresses go through the resolver as well, so it is asked once in every case.
    ASSERT_EQ(resolver.asked.size(), 1u);
    // A host without an address is never handed to the stream.
    EXPECT_EQ(stream.connectAttempts.size(), c.streamFails ? 1u : 0u);
    if (c.streamFails) {
        // The same 5 seconds that the time-out box names to the user.
        EXPECT_DOUBLE_EQ(stream.connectLimit, 5.0);
    }
    // Nothing of the type-1 start-up reached the serial port.
    EXPECT_TRUE(serial.openedNames.empty());
}

// The first text has no port and the box shows 1234, the default of lbserver. An IPv6 address
// keeps its brackets, which part it from the port. Of the three stream failures, just Other shows
// the system's own words in parentheses.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFailures,
    ::testing::Values(
        ConnectFailureCase{"lbserver://127.0.0.1", ConnectErrorKind::Refused, "127.0.0.1:1234: Verbindung abgelehnt"},
        ConnectFailureCase{"tcp://anlage.invalid:2000", std::nullopt, "anlage.invalid:2000: Rechner nicht gefunden"},
        ConnectFailureCase{"lbserver://[::1]:1235", ConnectErrorKind::TimedOut,
                           "[::1]:1235: keine Antwort innerhalb von 5 s"},
        ConnectFailureCase{"tcp://127.0.0.3:2000", ConnectErrorKind::Other,
                           "127.0.0.3:2000: Verbindung nicht möglich (refused by the test)"}));

// Addresses missing from refuseAt accept the connection, so a case lists its refusals alone.
struct AddressesCase {
    const char* name;
    std::map<std::string, ConnectErrorKind> refuseAt;
    std::vector<std::string> attempts;
    const char* box;   // empty: opened
};

class HostAddresses : public NetworkPortTest, public ::testing::WithParamInterface<AddressesCase> {};

// A name may have several addresses (IPv6 and IPv4, say): they are tried in
// the resolver's order until one takes the connection; one that does not
// answer ends the attempt, as the user has waited long enough.
TEST_P(HostAddresses, AreTriedInTurnAndTheBoxNamesTheHostAsTyped)
{
    const auto& c = GetParam();
    resolver.names["anlage"] = {"::1", "127.0.0.2", "127.0.0.3"};
    stream.refuseAt = c.refuseAt;
    const bool opens = std::string(c.box).empty();
    EXPECT_EQ(toggle("tcp://anlage:2000"), opens ? 0 : 1);
    // One question to the resolver serves all the attempts.
    EXPECT_EQ(resolver.asked, std::vector<std::string>{"anlage"});
    EXPECT_EQ(stream.connectAttempts, c.attempts);
    EXPECT_EQ(port.isOpen(), opens);
    if (opens) {
        EXPECT_EQ(port.description(), "tcp://anlage:2000");
        EXPECT_TRUE(ui.boxes.empty());
    } else {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].prompt, c.box);
    }
}

using K = ConnectErrorKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, HostAddresses,
    ::testing::Values(AddressesCase{"TheFirstTakesIt", {}, {"::1"}, ""},
                      AddressesCase{"RefusedThenTaken", {{"::1", K::Refused}}, {"::1", "127.0.0.2"}, ""},
                      AddressesCase{"AllRefused",
                                    {{"::1", K::Refused}, {"127.0.0.2", K::Other}, {"127.0.0.3", K::Refused}},
                                    {"::1", "127.0.0.2", "127.0.0.3"},
                                    "anlage:2000: Verbindung abgelehnt"},
                      AddressesCase{"NoAnswerEndsTheAttempt",
                                    {{"::1", K::Refused}, {"127.0.0.2", K::TimedOut}},
                                    {"::1", "127.0.0.2"},
                                    "anlage:2000: keine Antwort innerhalb von 5 s"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(NetworkPortTest, OpensAsADirectInterfaceWithoutStartUpAndDescribesItselfByItsAddress)
{
    resolver.names["anlage"] = {"127.0.0.5"};
    ASSERT_EQ(toggle("lbserver://anlage"), 0);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(stream.connectedHost, "127.0.0.5");
    EXPECT_EQ(stream.connectedPort, 1234);
    EXPECT_EQ(port.description(), "lbserver://anlage:1234");
    // The boxes name host and port, as a network port.
    EXPECT_EQ(port.displayName(), "anlage:1234");
    EXPECT_TRUE(port.isNetworkPort());
    EXPECT_TRUE(stream.writes.empty());
    EXPECT_TRUE(ui.boxes.empty());
    // The second toggle closes the port, hence the 0 with a stream that is no longer open.
    ASSERT_EQ(toggle("lbserver://anlage"), 0);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(port.description(), "");
    // The next opening by a device path goes to the serial port again.
    ctx.settings.InterfaceType = "3";
    ASSERT_EQ(toggle(kTestPortText), 0);
    EXPECT_EQ(serial.openedNames, std::vector<std::string>{kTestPortDevice});
    EXPECT_EQ(port.displayName(), kTestPortDevice);
    EXPECT_FALSE(port.isNetworkPort());
}

TEST_F(NetworkPortTest, RawTcpCarriesTheBytesAsTheyAre)
{
    ASSERT_EQ(toggle("tcp://127.0.0.1:2000"), 0);
    ctx.link.place(OutgoingMessage{{0xB0, 0x01, 0x02}, 2, ""});
    ASSERT_EQ(stream.writes.size(), 1u);
    // The link adds the checksum: B0, 01 and 02 XORed give B3, and 4C brings the whole message to
    // FF.
    EXPECT_EQ(stream.writes[0].second, (Bytes{0xB0, 0x01, 0x02, 0x4C}));
    // The echo ends the transmission.
    stream.receive(Bytes{0xB0, 0x01, 0x02, 0x4C});
    pump.waitForEvents(0.01);
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(NetworkPortTest, LbServerSendsWholeMessagesAsLinesAndTakesTheReceiveOfItsOwnAsEcho)
{
    ASSERT_EQ(toggle("lbserver://127.0.0.1:1234"), 0);
    // Bytes as a writer may hand them over: a message in two parts, two in one.
    EXPECT_TRUE(network.write({0xB2, 0x01}));
    EXPECT_TRUE(stream.writes.empty());
    // 00 4C completes the four bytes that B2 announces. 05 has its top bit clear, so it cannot
    // start a message and appears in no line; 81 starts one of two bytes.
    EXPECT_TRUE(network.write({0x00, 0x4C, 0x05, 0x81, 0x7E}));
    EXPECT_EQ(stream.writtenText(), "SEND B2 01 00 4C\r\nSEND 81 7E\r\n");
    stream.writes.clear();

    ctx.link.place(OutgoingMessage{{0xB0, 0x01, 0x02}, 2, ""});
    EXPECT_EQ(stream.writtenText(), "SEND B0 01 02 4C\r\n");
    stream.receive("SENT OK B0 01 02 4C\r\n");
    pump.waitForEvents(0.01);
    // SENT OK is counted but does not end the transmission. That takes the RECEIVE with the
    // message's own bytes, which stands for the echo of a serial interface.
    EXPECT_TRUE(ctx.link.transmitting());
    stream.receive("RECEIVE B0 01 02 4C\r\n");
    pump.waitForEvents(0.01);
    EXPECT_FALSE(ctx.link.transmitting());
    EXPECT_EQ(network.lbServerCounters().sentOk, 1);
}

TEST_F(NetworkPortTest, SentErrorWritesTheMessageAgainFromTheEventLoop)
{
    ASSERT_EQ(toggle("lbserver://127.0.0.1:1234"), 0);
    ctx.link.place(OutgoingMessage{{0xB0, 0x01, 0x02}, 2, ""});
    stream.receive("SENT ERROR collision\r\n", 0.05);
    pump.waitForEvents(0.1);
    // One wait may return once the error line is delivered, so a second gives the repeat its turn.
    // The repeat still carries the time 0.05, when the error line came in.
    pump.waitForEvents(0.1);
    ASSERT_EQ(stream.writes.size(), 2u);
    EXPECT_NEAR(stream.writes[1].first, 0.05, 1e-9);
    EXPECT_EQ(stream.writes[1].second, stream.writes[0].second);
    EXPECT_EQ(ctx.link.counters().copiesNotSent, 1);
    stream.receive("RECEIVE B0 01 02 4C\r\nSENT OK\r\n");
    pump.waitForEvents(0.01);
    EXPECT_FALSE(ctx.link.transmitting());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(NetworkPortTest, ALostConnectionIsAClosedPortAndTheMessageIsReportedAsNotSent)
{
    ASSERT_EQ(toggle("lbserver://127.0.0.1:1234"), 0);
    stream.lose();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(network.write({0xB0, 0x01, 0x02, 0x4C}));
    ctx.link.place(OutgoingMessage{{0xB0, 0x01, 0x02}, 2, ""});
    // Ends with the first box, after 5 s of virtual time at the latest, so a missing box fails the
    // test instead of hanging it.
    for (int i = 0; i < 10 && ui.boxes.empty(); ++i)
        pump.waitForEvents(0.5);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Message kann nicht gesendet werden!");
}

} // namespace
} // namespace korvo::test
