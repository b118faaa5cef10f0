#include "link_fixture.h"

#include "loconet/message_forms.h"

namespace korvo::test {
namespace {

class ReceivePath : public LinkFixture {
protected:
    // Frames bytes and decodes everything complete, as ticks would.
    void receiveAndDecode(const Bytes& bytes)
    {
        ctx.link.frameBytes(bytes);
        while (!ctx.link.RxEmpty)
            ctx.link.receive_step();
    }

    // Makes the link believe an own 0xED request was echoed.
    void echoOwnRequest()
    {
        place({0xED, 0x1F, 0x08, 0x66, 0x33});
        ctx.link.TxLen = 29;
        runFor(0.011);
        receiveAndDecode(port.writes.back().second);
        ASSERT_EQ(ctx.link.TxLen, -1);
    }

    static Bytes longReply(const std::array<int, 20>& data, std::array<int, 3> header = {0x08, 0x66, 0x33})
    {
        std::vector<int> m(30, 0);
        m[0] = 0xE5;
        m[1] = 0x1F;
        m[2] = header[0];
        m[3] = header[1];
        m[4] = header[2];
        for (int k = 0; k < 20; ++k) {
            const int position = longDataPosition(k);
            m[static_cast<std::size_t>(position)] = data[static_cast<std::size_t>(k)] & 0x7F;
            if (data[static_cast<std::size_t>(k)] & 0x80)
                m[static_cast<std::size_t>(5 + 5 * (k / 4))] |= 1 << (k % 4);
        }
        return withChecksum(m);
    }
};

TEST_F(ReceivePath, LongAcknowledgementCountsOnlyAfterOwnRequestEcho)
{
    ctx.reply().AckCode = -1;
    receiveAndDecode(withChecksum({0xB4, 0x6D, 0x7F}));
    EXPECT_EQ(ctx.reply().AckCode, -1);

    echoOwnRequest();
    receiveAndDecode(withChecksum({0xB4, 0x6D, 0x7F}));
    EXPECT_EQ(ctx.reply().AckCode, 127);
    EXPECT_EQ(ctx.reply().LastRequestOpcode, 0xED);
}

TEST_F(ReceivePath, DataReplyFillsDevDataAtReplyOffsetWhateverItsHeader)
{
    std::array<int, 20> data{};
    for (int k = 0; k < 20; ++k)
        data[static_cast<std::size_t>(k)] = 0x70 + 7 * k; // includes values with bit 7
    ctx.reply().ReplyOffset = 20;
    ctx.reply().DevData[19] = -5;
    ctx.reply().DevData[40] = -6;
    receiveAndDecode(longReply(data, {0x01, 0x02, 0x03}));
    EXPECT_EQ(ctx.reply().ReplyReceived, 1);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(ctx.reply().DevData[static_cast<std::size_t>(20 + k)], data[static_cast<std::size_t>(k)]) << k;
    EXPECT_EQ(ctx.reply().DevData[19], -5);
    EXPECT_EQ(ctx.reply().DevData[40], -6);
}

TEST_F(ReceivePath, DataReplyBeyondDevDataIsDropped)
{
    ctx.reply().ReplyOffset = 500;
    receiveAndDecode(longReply({}));
    EXPECT_EQ(ctx.reply().ReplyReceived, 0);
    EXPECT_EQ(ctx.link.counters.oversizedDataReplies, 1);
}

TEST_F(ReceivePath, StationVersionAnswerGivesTenDigits)
{
    // data 0x42 0x12 0x34 0x56 0x78 at positions 7..11, none with bit 7
    receiveAndDecode(withChecksum({0xE5, 0x0F, 0x01, 0x50, 0x42, 0x09, 0x00, 0x42, 0x12, 0x34, 0x56, 0x78, 0, 0}));
    EXPECT_EQ(ctx.reply().StationVersion, 4212345678LL);
}

TEST_F(ReceivePath, CorruptedMessageIsDroppedBeforeDecodingAndEchoComparison)
{
    ctx.reply().LocoRequestAddress = -1;
    Bytes bad = withChecksum({0xBF, 0x00, 0x03});
    bad[3] ^= 0x01;
    receiveAndDecode(bad);
    EXPECT_EQ(ctx.reply().LocoRequestAddress, -1);
    EXPECT_EQ(ctx.link.counters.checksumErrors, 1);

    place({0xB0, 0x01, 0x02});
    runFor(0.011);
    const Bytes echo = port.writes.back().second;
    Bytes corruptedEcho = echo;
    corruptedEcho[1] ^= 0x04;
    receiveAndDecode(corruptedEcho);
    EXPECT_TRUE(ctx.link.EchoPending);
    EXPECT_EQ(ctx.link.TxLen, 2);
    EXPECT_EQ(ctx.link.counters.checksumErrors, 2);
    receiveAndDecode(echo);
    EXPECT_EQ(ctx.link.TxLen, -1);
}

TEST_F(ReceivePath, LocoRequestSetsAddress)
{
    receiveAndDecode(withChecksum({0xBF, 0x01, 0x05}));
    EXPECT_EQ(ctx.reply().LocoRequestAddress, 133);
}

struct FramingCase {
    const char* name;
    Bytes bytes;
    int completed; // messages completed
};

class Framing : public ReceivePath, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(Framing, CountsCompletedMessages)
{
    const auto& c = GetParam();
    ctx.link.frameBytes(c.bytes);
    int decoded = 0;
    while (!ctx.link.RxEmpty) {
        ctx.link.receive_step();
        ++decoded;
    }
    EXPECT_EQ(decoded, c.completed) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Framing,
    ::testing::Values(FramingCase{"four-byte message", {0xA0, 0x01, 0x02, 0x5E}, 1},
                      FramingCase{"opcode restarts a partial message", {0xA0, 0x01, 0xB0, 0x01, 0x02, 0x4D}, 1},
                      FramingCase{"length 1 abandons", {0xE5, 0x01, 0x00, 0x00, 0x00}, 0},
                      FramingCase{"length 0 abandons", {0xE5, 0x00, 0x00, 0x00}, 0},
                      FramingCase{"length 0x41 abandons", {0xE5, 0x41, 0x00, 0x00, 0x00}, 0},
                      FramingCase{"bytes without opcode dropped", {0x01, 0x02, 0x03}, 0},
                      FramingCase{"two-byte busy", {0x81, 0x7E}, 1}),
    [](const auto& p) {
        std::string name = p.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(ReceivePath, BusyDoesNotEndOrDisturbTheEchoWait)
{
    place({0xB0, 0x01, 0x02});
    runFor(0.011);
    receiveAndDecode(withChecksum({0x81}));
    EXPECT_TRUE(ctx.link.EchoPending);
    EXPECT_EQ(ctx.link.TxLen, 2);
    receiveAndDecode(port.writes.back().second);
    EXPECT_EQ(ctx.link.TxLen, -1);
}

TEST_F(ReceivePath, FullRingReplacesNewestUndecodedMessage)
{
    for (int i = 0; i < 31; ++i)
        ctx.link.frameBytes(withChecksum({0xBF, 0x00, i}));
    EXPECT_FALSE(ctx.link.RxFull);
    ctx.link.frameBytes(withChecksum({0xBF, 0x00, 99}));
    EXPECT_TRUE(ctx.link.RxFull);
    int last = -1;
    int decoded = 0;
    while (!ctx.link.RxEmpty) {
        ctx.link.receive_step();
        last = ctx.reply().LocoRequestAddress;
        ++decoded;
        if (decoded == 1) {
            // After one decode the next message goes to a fresh slot again.
            ctx.link.frameBytes(withChecksum({0xBF, 0x00, 77}));
        }
    }
    EXPECT_EQ(decoded, 32);
    EXPECT_EQ(last, 77);
}

TEST_F(ReceivePath, ForeignMessageIdenticalToOwnEndsTransmission)
{
    place({0xED, 0x1F, 0x08, 0x66, 0x33});
    ctx.link.TxLen = 29;
    runFor(0.011);
    Bytes same = port.writes.back().second;
    receiveAndDecode(same);
    EXPECT_EQ(ctx.link.TxLen, -1);
}

TEST_F(ReceivePath, EveryByteOfOneNotificationIsFramed)
{
    // The receive notification may bring many bytes: all are framed in order.
    port.receive(withChecksum({0xBF, 0x00, 0x07}));
    runFor(0.05);
    EXPECT_EQ(ctx.reply().LocoRequestAddress, 7);
}

} // namespace
} // namespace korvo::test
