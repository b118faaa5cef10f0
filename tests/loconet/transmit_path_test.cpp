#include "link_fixture.h"

namespace korvo::test {
namespace {

class TransmitPath : public LinkFixture {};

TEST_F(TransmitPath, NothingPlacedWritesNothing)
{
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
    EXPECT_EQ(written[14], 0x08);
    EXPECT_TRUE(ctx.link.transmitting());
}

TEST_F(TransmitPath, AllZeroMessageGetsChecksumOfOpcodeAlone)
{
    place({0xB0, 0, 0});
    runFor(0.011);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0].second.back(), 0xFF ^ 0xB0);
}

TEST_F(TransmitPath, MissingEchoShowsBoxAfterTwoSecondsAndDropsMessage)
{
    place({0xB0, 0x01, 0x02});
    runFor(1.95);
    EXPECT_TRUE(ui.boxes.empty());
    runFor(0.2);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Message kann nicht gesendet werden!");
    EXPECT_EQ(ui.boxes[0].title, "LocoNet Fehler");
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    EXPECT_FALSE(ctx.link.transmitting());
    EXPECT_EQ(port.writes.size(), 1u); // never written twice
}

TEST_F(TransmitPath, EchoAfterOnePointNineSecondsEndsTransmission)
{
    port.onWrite = [this](const Bytes& bytes) { port.receive(bytes, 1.9); };
    place({0xB0, 0x01, 0x02});
    runFor(2.5);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(TransmitPath, MessagePlacedWhileInFlightGoesOutWithTheEchoAndTheOldEchoDoesNotEndIt)
{
    place({0xB0, 0x01, 0x02});
    const Bytes firstEcho = port.writes.at(0).second;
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
    port.receive(echo, 0.1);
    runFor(0.2);
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1].second, echo);
    EXPECT_FALSE(ctx.link.transmitting());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(TransmitPath, PacedWriteWaitsForClearToSendByteByByte)
{
    ctx.settings.InterfaceType = "1";
    port.cts = false;
    pump.scheduleIn(0.5, [this] { port.cts = true; });
    place({0xB0, 0x01, 0x02});
    runFor(0.6);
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
        runFor(0.5);
    };
    runFor(3.0);
    EXPECT_EQ(nestedBoxes, 1);
}

} // namespace
} // namespace korvo::test
