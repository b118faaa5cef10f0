#include "link_fixture.h"

namespace korvo::test {
namespace {

class TransmitPath : public LinkFixture {};

TEST_F(TransmitPath, NothingQueuedWritesNothingEvenWithEchoPending)
{
    ctx.link.EchoPending = true;
    runFor(3.0);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(TransmitPath, WritesStationVersionRequestWithChecksumInOneWrite)
{
    place({0xED, 0x0F, 0x01, 0x51, 0x42, 0x07, 0, 0, 0, 0, 0, 0, 0, 0});
    runFor(0.011);
    ASSERT_EQ(port.writes.size(), 1u);
    const Bytes& written = port.writes[0].second;
    ASSERT_EQ(written.size(), 15u);
    EXPECT_EQ(written[14], 0x08);
    EXPECT_TRUE(ctx.link.EchoPending);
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
    EXPECT_EQ(ctx.link.TxLen, -1);
    EXPECT_FALSE(ctx.link.EchoPending);
    EXPECT_EQ(port.writes.size(), 1u); // never written twice
}

TEST_F(TransmitPath, EchoAfterOnePointNineSecondsEndsTransmission)
{
    place({0xB0, 0x01, 0x02});
    port.onWrite = [this](const Bytes& bytes) { port.receive(bytes, 1.9); };
    runFor(2.5);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ctx.link.TxLen, -1);
    EXPECT_FALSE(ctx.link.EchoPending);
}

TEST_F(TransmitPath, NewMessageWhileInFlightIsNotWrittenAndOldEchoDoesNotMatchIt)
{
    place({0xB0, 0x01, 0x02});
    runFor(0.011);
    const Bytes firstEcho = port.writes.at(0).second;
    place({0xB0, 0x05, 0x06});
    port.receive(firstEcho, 0.1);
    runFor(2.5);
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(ui.countBoxes("Message kann nicht gesendet werden!"), 1);
    EXPECT_EQ(ctx.link.TxLen, -1);
}

TEST_F(TransmitPath, RepeatedIdenticalRequestEndsWithTheOldEcho)
{
    place({0xB0, 0x01, 0x02});
    runFor(0.011);
    const Bytes echo = port.writes.at(0).second;
    // The requester writes the same bytes again over the message in flight.
    ctx.link.TxBuf[1] = 0x01;
    ctx.link.TxBuf[2] = 0x02;
    ctx.link.TxLen = 2;
    port.receive(echo, 0.05);
    runFor(0.2);
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(ctx.link.TxLen, -1);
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
    place({0xB0, 0x01, 0x02});
    runFor(4.9);
    EXPECT_TRUE(ui.boxes.empty());
    runFor(0.3);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(ui.countBoxes("Message kann nicht gesendet werden!"), 1);
    EXPECT_EQ(ctx.link.TxLen, -1);
}

TEST_F(TransmitPath, TickDoesNotReenterWhileEchoBoxIsOpen)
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
