// A copy the port reports as not gone out (a LocoNet server's "SENT ERROR"):
// written again at once, within the echo re-sends, then the usual box.
#include "link_fixture.h"

namespace korvo::test {
namespace {

class CopyNotSent : public LinkFixture {
protected:
    const Bytes written = withChecksum({0xB0, 0x01, 0x02});
};

TEST_F(CopyNotSent, IsWrittenAgainAtOnceAndTheEchoOfTheNewCopyEndsTheTransmission)
{
    place({0xB0, 0x01, 0x02});
    runFor(0.1);
    ctx.link.copyNotSent();
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_DOUBLE_EQ(port.writes[1].first, 0.1);
    EXPECT_EQ(port.writes[1].second, written);
    EXPECT_EQ(ctx.link.counters().echoResends, 1);
    EXPECT_EQ(ctx.link.counters().copiesNotSent, 1);
    // The next copy for a missing echo counts from the new one, not from the first.
    runFor(0.35);
    EXPECT_EQ(port.writes.size(), 2u);
    port.receive(written);
    runFor(3.0);
    EXPECT_FALSE(ctx.link.transmitting());
    EXPECT_EQ(port.writes.size(), 2u);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CopyNotSent, EveryCopyFailingGivesTheBoxAsSoonAsTheLastOneFails)
{
    place({0xB0, 0x01, 0x02});
    for (int report = 0; report < 4; ++report) {
        runFor(0.05);
        ctx.link.copyNotSent();
    }
    // The first copy and three more, each written the moment the one before failed.
    EXPECT_EQ(port.writes.size(), 4u);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Message kann nicht gesendet werden!");
    EXPECT_EQ(ui.boxes[0].title, "LocoNet Fehler");
    EXPECT_NEAR(clock.seconds(), 0.2, 1e-9);
    EXPECT_FALSE(ctx.link.transmitting());
    runFor(3.0);
    EXPECT_EQ(port.writes.size(), 4u);
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(CopyNotSent, OfAMessageAlreadyEchoedChangesNothing)
{
    place({0xB0, 0x01, 0x02});
    port.receive(written);
    runFor(0.1);
    ctx.link.copyNotSent();
    place({0xB0, 0x03, 0x04});
    runFor(0.1);
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1].second, withChecksum({0xB0, 0x03, 0x04}));
    EXPECT_EQ(ctx.link.counters().echoResends, 0);
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
} // namespace korvo::test
