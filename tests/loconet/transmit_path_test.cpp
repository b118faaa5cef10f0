/*
 * Checks how the link writes messages and watches for their echoes, using a fake port and a
 * virtual clock. A placed message is written at once or waits for the one in flight; without an
 * echo it is written again at 0.4 s steps, up to four copies, and given up after two seconds with
 * a box. After portOpened, a line that has not yet echoed anything is instead declared silent, and
 * later requests are refused until the port is opened again. The last tests check the wording of
 * that box and where its port name comes from.
 */
#include "link_fixture.h"
#include "text/failure_texts.h"

namespace korvo::test {
namespace {

class TransmitPath : public LinkFixture {};

TEST_F(TransmitPath, NothingPlacedWritesNothing)
{
    // Longer than the two-second echo limit, so a supervision running without a message would show
    // its box here.
    runFor(3.0);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(TransmitPath, WritesStationVersionRequestWithChecksumInOneWrite)
{
    place({0xED, 0x0F, 0x01, 0x51, 0x42, 0x07, 0, 0, 0, 0, 0, 0, 0, 0});
    // Written at once, not on a later tick.
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0].first, 0.0);
    const Bytes& written = port.writes[0].second;
    ASSERT_EQ(written.size(), 15u);
    // The checksum is 0xFF XORed with all bytes before it: 0xED, 0x0F, 0x01, 0x51, 0x42 and 0x07
    // combine to 0xF7, which leaves 0x08. With it the message has 15 bytes, matching the length
    // 0x0F in its second byte.
    EXPECT_EQ(written[14], 0x08);
    EXPECT_TRUE(ctx.link.transmitting());
}

TEST_F(TransmitPath, AllZeroMessageGetsChecksumOfOpcodeAlone)
{
    place({0xB0, 0, 0});
    runFor(0.011);
    ASSERT_EQ(port.writes.size(), 1u);
    // Zeros do not change an XOR, so only the opcode counts and the result is 0x4F.
    EXPECT_EQ(port.writes[0].second.back(), 0xFF ^ 0xB0);
}

TEST_F(TransmitPath, MissingEchoIsWrittenThreeTimesMoreThenShowsBoxAfterTwoSeconds)
{
    place({0xB0, 0x01, 0x02});
    // Stops just short of the two-second limit, and the next run ends at 2.15 s. The limit counts
    // from the first write: counted from the last copy at 1.2 s, the box would come only at 3.2 s.
    runFor(1.95);
    EXPECT_TRUE(ui.boxes.empty());
    runFor(0.2);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Message kann nicht gesendet werden!");
    EXPECT_EQ(ui.boxes[0].title, "LocoNet Fehler");
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    EXPECT_FALSE(ctx.link.transmitting());
    // The same bytes at 0, 0.4, 0.8 and 1.2 s, none after.
    ASSERT_EQ(port.writes.size(), 4u);
    for (std::size_t i = 0; i < port.writes.size(); ++i) {
        EXPECT_NEAR(port.writes[i].first, 0.4 * static_cast<double>(i), 1e-9);
        EXPECT_EQ(port.writes[i].second, withChecksum({0xB0, 0x01, 0x02}));
    }
    // Giving up must also end the re-sends, so two more seconds bring no fifth copy.
    runFor(2.0);
    EXPECT_EQ(port.writes.size(), 4u);
}

struct EchoDelayCase {
    double echoAfter;      // seconds after each copy is written
    // Copies are due at 0, 0.4, 0.8 and 1.2 s, and those due before the first echo get written. An
    // echo after 1.0 s therefore means three copies.
    std::size_t copies;
    bool box;
};

class EchoDelays : public TransmitPath, public ::testing::WithParamInterface<EchoDelayCase> {};

// Each copy comes back after the same delay: the first echo ends the writing.
TEST_P(EchoDelays, DecideHowManyCopiesAreWritten)
{
    const auto& c = GetParam();
    port.onWrite = [this, &c](const Bytes& bytes) { port.receive(bytes, c.echoAfter); };
    place({0xB0, 0x01, 0x02});
    // Covers the latest echo of the slowest case, 1.2 + 2.5 = 3.7 s, so echoes that arrive after
    // the box are shown to change nothing.
    runFor(4.0);
    EXPECT_EQ(port.writes.size(), c.copies);
    EXPECT_EQ(ui.countBoxes("Message kann nicht gesendet werden!"), c.box ? 1 : 0);
    EXPECT_FALSE(ctx.link.transmitting());
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoDelays,
                         ::testing::Values(EchoDelayCase{0.002, 1, false}, EchoDelayCase{0.39, 1, false},
                                           EchoDelayCase{0.5, 2, false}, EchoDelayCase{1.0, 3, false},
                                           EchoDelayCase{1.9, 4, false}, EchoDelayCase{2.5, 4, true}));

TEST_F(TransmitPath, EchoAfterOnePointNineSecondsEndsTransmission)
{
    port.onWrite = [this](const Bytes& bytes) { port.receive(bytes, 1.9); };
    place({0xB0, 0x01, 0x02});
    // Passes the two-second limit, where a box would have appeared, and also takes in the second
    // copy's echo at 2.3 s, which finds nothing left to end.
    runFor(2.5);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(TransmitPath, MessagePlacedWhileInFlightGoesOutWithTheEchoAndTheOldEchoDoesNotEndIt)
{
    place({0xB0, 0x01, 0x02});
    const Bytes firstEcho = port.writes.at(0).second;
    // Only one message is in flight at a time, so this one is held back and the write count stays
    // at 1.
    place({0xB0, 0x05, 0x06});
    EXPECT_EQ(port.writes.size(), 1u);
    port.receive(firstEcho, 0.1);
    runFor(0.15);
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_DOUBLE_EQ(port.writes[1].first, 0.1);
    EXPECT_EQ(port.writes[1].second, withChecksum({0xB0, 0x05, 0x06}));
    // The second message is not echoed: its own supervision reports it.
    runFor(2.5);
    EXPECT_EQ(ui.countBoxes("Message kann nicht gesendet werden!"), 1);
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(TransmitPath, SameMessagePlacedAgainGoesOutAgainAfterTheFirstEcho)
{
    place({0xB0, 0x01, 0x02});
    const Bytes echo = port.writes.at(0).second;
    place({0xB0, 0x01, 0x02});
    port.receive(echo, 0.05);
    // Both messages have the same bytes, yet one echo ends only one transmission: the first
    // releases the waiting message at 0.05 s, the second completes it.
    port.receive(echo, 0.1);
    runFor(0.2);
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1].second, echo);
    EXPECT_FALSE(ctx.link.transmitting());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(TransmitPath, PacedWriteWaitsForClearToSendByteByByte)
{
    // With this setting the link sends a message byte by byte and waits for clear to send, so each
    // byte shows up as a write of its own.
    ctx.settings.InterfaceType = "1";
    port.cts = false;
    // Scheduled before place, because place itself may wait for the signal and let virtual time
    // pass.
    pump.scheduleIn(0.5, [this] { port.cts = true; });
    place({0xB0, 0x01, 0x02});
    // Not echoed: its copy would follow 0.4 s after the write.
    runFor(0.3);
    // Four single-byte writes are one complete message: three bytes and the checksum.
    ASSERT_EQ(port.writes.size(), 4u);
    for (const auto& [time, bytes] : port.writes) {
        EXPECT_EQ(bytes.size(), 1u);
        EXPECT_GE(time, 0.5);
    }
    EXPECT_EQ(port.written(), withChecksum({0xB0, 0x01, 0x02}));
}

TEST_F(TransmitPath, PacedWriteWithClearToSendOffGivesUpAndReportsAboutFiveSecondsLater)
{
    ctx.settings.InterfaceType = "1";
    port.cts = false;
    const double start = clock.seconds();
    place({0xB0, 0x01, 0x02});
    // place may already have used up part of the time while waiting, so the run is measured from
    // the start and ends at 4.9 s whatever it took.
    runFor(start + 4.9 - clock.seconds());
    EXPECT_TRUE(ui.boxes.empty());
    runFor(0.3);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(ui.countBoxes("Message kann nicht gesendet werden!"), 1);
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(TransmitPath, EchoBoxIsShownOnceWhileItIsOpen)
{
    place({0xB0, 0x01, 0x02});
    int nestedBoxes = 0;
    ui.onBox = [&](const RecordedBox&) {
        // A modal box keeps the event loop (and the timer) running.
        ++nestedBoxes;
        // The two-second limit has passed when the box opens. If the link still counted the
        // message as in flight, its timer would open a second box during this nested run.
        runFor(0.5);
    };
    runFor(3.0);
    EXPECT_EQ(nestedBoxes, 1);
}

} // namespace
} // namespace korvo::test

namespace korvo::test {
namespace {

// A port just opened over which nothing has come back yet.
class FreshLine : public LinkFixture {
protected:
    // Puts the link into the state where no echo has been seen since opening. The earlier tests
    // here do not call portOpened, so a missing echo gives them the plain message box.
    void SetUp() override { ctx.link.portOpened(); }

    // A request as the flows make it: placed, its answer awaited with a box on time-out.
    bool request(const char* boxText)
    {
        return ctx.link.exchange(message({0xED, 0x0F, 0x01, 0x51, 0x42, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}),
                                 Awaited::StationVersion, 2.0, boxText);
    }
};

TEST_F(FreshLine, TheFirstMissingEchoEndsEverythingWithOneBoxThatSaysWhatToCheck)
{
    // The request fails without showing its own box text: the silent-line box replaces both that
    // one and the usual echo box.
    EXPECT_FALSE(request("query_station_version"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "LocoNet Fehler");
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    EXPECT_EQ(ui.boxes[0].prompt, lineSilentPrompt(PortPlace{"/dev/ttyFAKE", false}));
    EXPECT_NE(ui.boxes[0].prompt.find("Das Interface an /dev/ttyFAKE gibt keine Meldung auf LocoNet wieder!"),
              std::string::npos);
    EXPECT_TRUE(ctx.link.lineSilent());
    // The same message written with its three copies, then nothing more.
    EXPECT_EQ(port.writes.size(), 4u);

    // Later requests are refused at once, without boxes and without writing.
    const double before = clock.seconds();
    EXPECT_FALSE(request("query_station_version"));
    ctx.link.place(message({0xB0, 0x01, 0x02}));
    // An unchanged clock shows that the refusal does not wait for an echo or answer first.
    EXPECT_EQ(clock.seconds(), before);
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(port.writes.size(), 4u);
    EXPECT_FALSE(ctx.link.lastRequestRefused()) << "a silent line is no stop";

    // Opening the port again gives the line a new chance.
    ctx.link.portOpened();
    EXPECT_FALSE(ctx.link.lineSilent());
    port.onWrite = [this](const Bytes& bytes) { port.receive(bytes, 0.01); };
    ctx.link.place(message({0xB0, 0x01, 0x02}));
    runFor(0.05);
    // The four earlier copies plus this one; its echo after 10 ms prevents any re-send.
    EXPECT_EQ(port.writes.size(), 5u);
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(FreshLine, OnceOneEchoCameAMissingOneKeepsTheMessageBox)
{
    // Lets only the first write be echoed. That single echo proves the line works, so the second
    // message's failure concerns that message alone.
    int echoes = 1;
    port.onWrite = [this, &echoes](const Bytes& bytes) {
        if (echoes-- > 0)
            port.receive(bytes, 0.01);
    };
    ctx.link.place(message({0xB0, 0x01, 0x02}));
    runFor(0.05);
    ctx.link.place(message({0xB0, 0x03, 0x04}));
    runFor(2.5);
    // The second message goes out at 0.05 s and is given up at about 2.05 s, before this run ends
    // at 2.55 s.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Message kann nicht gesendet werden!");
    EXPECT_FALSE(ctx.link.lineSilent());
}

// A port that reaches LocoNet through a server on the network.
class NetworkPort : public FakeSerialPort {
public:
    using FakeSerialPort::FakeSerialPort;
    std::string displayName() const override { return "lokschuppen:1234"; }
    // Selects the wording about a server instead of the one about an interface at a serial port.
    bool isNetworkPort() const override { return true; }
};

TEST(LineSilentPrompt, NamesThePlaceAndWhatToCheck)
{
    const std::string serial = lineSilentPrompt(PortPlace{"COM3", false});
    EXPECT_NE(serial.find("Das Interface an COM3 gibt keine Meldung auf LocoNet wieder!"), std::string::npos);
    for (const char* check : {"ComPort", "Interface", "Strom", "mit LocoNet verbunden"})
        EXPECT_NE(serial.find(check), std::string::npos) << check;
    const std::string network = lineSilentPrompt(PortPlace{"lokschuppen:1234", true});
    EXPECT_NE(network.find("Der Server lokschuppen:1234 gibt keine Meldung auf LocoNet wieder!"), std::string::npos);
    for (const char* check : {"Server mit seinem Interface verbunden", "Interface mit LocoNet verbunden"})
        EXPECT_NE(network.find(check), std::string::npos) << check;
    // Advice about a serial port would mislead for a network connection, so it must be absent. The
    // check after this one uses rfind from position 0, which matches only at the very beginning of
    // the text.
    EXPECT_EQ(network.find("ComPort"), std::string::npos);
    // Without a name the box still reads as a sentence.
    EXPECT_EQ(lineSilentPrompt(PortPlace{}).rfind("Das Interface gibt keine Meldung", 0), 0u);
}

TEST(LineSilentPrompt, TheLinkTakesTheNameFromThePort)
{
    // Built by hand because this test needs its own port type. The order matters: pump refers to
    // clock, port to pump, and the context to all of them, so it comes last and is destroyed
    // first.
    VirtualClock clock;
    VirtualEventPump pump{clock};
    ScriptedUserInterface ui;
    NetworkPort port{pump};
    Context ctx{clock, pump, port, ui};
    ctx.settings.InterfaceType = "3";
    PortOpenError error;
    ASSERT_TRUE(port.open("lokschuppen:1234", LineSettings{}, error));
    ctx.link.portOpened();
    ctx.link.place(LinkFixture::message({0xB0, 0x01, 0x02}));
    // A single wait may end before the requested time is over, so the loop asks for the remainder
    // until 2.5 s, past the two-second echo limit.
    while (clock.seconds() < 2.5)
        pump.waitForEvents(2.5 - clock.seconds());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, lineSilentPrompt(PortPlace{"lokschuppen:1234", true}));
}

} // namespace
} // namespace korvo::test
