/*
 * Feeds bytes into a fake serial port and checks what the link makes of them: framed messages,
 * checksum errors, echoes, answers and loco requests. An observer registered by the fixture
 * collects the received messages for the tests that count them. Time is virtual, so a test has to
 * run the clock, or block in a call such as exchange, for scheduled bytes to arrive. Tests that
 * need a reply set port.onWrite before the request, because the reply is scheduled from inside the
 * write.
 */
#include "link_fixture.h"

#include "commands/boot_loader.h"
#include "loconet/message_forms.h"

namespace korvo::test {
namespace {

// Counts every complete message the link receives.
class ReceivedMessages : public TrafficObserver {
public:
    void messageWritten(double, const Bytes&, std::string_view) override {}
    void messageReceived(double, const Bytes& message) override { received.push_back(message); }
    std::vector<Bytes> received;
};

class ReceivePath : public LinkFixture {
protected:
    ReceivePath() { ctx.link.setTrafficObserver(&observed); }

    // Hands bytes to the port in one notification; the link decodes them at once.
    void receiveAndDecode(const Bytes& bytes)
    {
        port.receive(bytes);
        // One millisecond is far below the 0.4 s after which a missing echo brings another copy,
        // so this step causes no extra writes.
        runFor(0.001);
    }

    // A device that echoes every request and answers it with `reply`.
    void answerWith(const Bytes& reply)
    {
        // The reply is captured by value because the callback outlives this call and its reference
        // parameter. The echo at 2 ms must stay ahead of the reply at 4 ms: an answer seen before
        // the echo is dropped.
        port.onWrite = [this, reply](const Bytes& bytes) {
            port.receive(bytes, 0.002);
            port.receive(reply, 0.004);
        };
    }

    ReceivedMessages observed;

    static Bytes longReply(const std::array<int, 20>& data, std::array<int, 3> header = {0x08, 0x66, 0x33})
    {
        // Thirty bytes plus the checksum make 31, which is the 0x1F in the length byte.
        std::vector<int> m(30, 0);
        m[0] = 0xE5;
        m[1] = 0x1F;
        m[2] = header[0];
        m[3] = header[1];
        m[4] = header[2];
        for (int k = 0; k < 20; ++k) {
            // Data bytes travel with seven bits; bit 7 goes into a byte shared by four of them, at
            // index 5, 10, 15, 20 or 25. For k = 6 and the value 0x9A, 0x1A is stored at its
            // position and bit 2 is set at index 10.
            const int position = longDataPosition(k);
            m[static_cast<std::size_t>(position)] = data[static_cast<std::size_t>(k)] & 0x7F;
            if (data[static_cast<std::size_t>(k)] & 0x80)
                m[static_cast<std::size_t>(5 + 5 * (k / 4))] |= 1 << (k % 4);
        }
        return withChecksum(m);
    }
};

TEST_F(ReceivePath, AcknowledgementCountsOnlyAfterItsRequestsEcho)
{
    port.onWrite = [this](const Bytes& bytes) {
        port.receive(withChecksum({0xB4, 0x6D, 0x10}), 0.002);  // before the echo: answers nothing of ours
        port.receive(bytes, 0.004);
        // Carries 0x7F where the early acknowledgement has 0x10, so the comparison below shows
        // which of the two was taken.
        port.receive(withChecksum({0xB4, 0x6D, 0x7F}), 0.006);
    };
    Request request;
    request.message = message({0xED, 0x1F, 0x08, 0x66, 0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    request.answer = AnswerKind::Acknowledgement;
    const Exchanged exchanged = ctx.link.exchange(request, "");
    ASSERT_TRUE(exchanged);
    EXPECT_EQ(exchanged.answer, withChecksum({0xB4, 0x6D, 0x7F}));
    EXPECT_EQ(ctx.link.counters().answersDropped, 1);
}

TEST_F(ReceivePath, DataReplyGivesItsBytesWhateverItsHeader)
{
    std::array<int, 20> data{};
    // The values run from 112 to 245. From k = 3 (133) on they have bit 7 set, so both kinds are
    // put together again.
    for (int k = 0; k < 20; ++k)
        data[static_cast<std::size_t>(k)] = 0x70 + 7 * k; // includes values with bit 7
    // A header other than the default of longReply: the read must not depend on these three bytes.
    answerWith(longReply(data, {0x01, 0x02, 0x03}));
    const BytesRead read = ctx.bootLoader.read_spibuf(20);
    EXPECT_EQ(read.result, kOk);
    ASSERT_EQ(read.bytes.size(), 20u);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(read.bytes[static_cast<std::size_t>(k)], data[static_cast<std::size_t>(k)]) << k;
}

TEST_F(ReceivePath, ReadAtTheEndOfTheBufferGivesItsBytes)
{
    answerWith(longReply({}));
    // The highest offset tried here, covering bytes 500 to 519. The reply is all zeros, so only
    // the result and the length are checked.
    const BytesRead read = ctx.bootLoader.read_spibuf(500);
    EXPECT_EQ(read.result, kOk);
    EXPECT_EQ(read.bytes.size(), 20u);
}

TEST_F(ReceivePath, StationVersionAnswerGivesTenDigits)
{
    // data 0x42 0x12 0x34 0x56 0x78 at positions 7..11, none with bit 7
    answerWith(withChecksum({0xE5, 0x0F, 0x01, 0x50, 0x42, 0x09, 0x00, 0x42, 0x12, 0x34, 0x56, 0x78, 0, 0}));
    // Each data byte gives two decimal digits, 0x42 becoming 42. The result 4212345678 exceeds the
    // signed 32-bit limit of 2147483647, hence the wider type.
    long long version = 0;
    EXPECT_EQ(ctx.station.query_station_version(version), kOk);
    EXPECT_EQ(version, 4212345678LL);
}

TEST_F(ReceivePath, CorruptedMessageIsDroppedBeforeDecodingAndEchoComparison)
{
    Bytes bad = withChecksum({0xBF, 0x00, 0x03});
    // Turns the checksum 0x43 into 0x42. A decoded 0xBF message would raise locoRequests, so the
    // count of 0 shows that the check comes first.
    bad[3] ^= 0x01;
    receiveAndDecode(bad);
    EXPECT_EQ(ctx.link.locoRequests(), 0);
    EXPECT_EQ(ctx.link.counters().checksumErrors, 1);

    place({0xB0, 0x01, 0x02});
    const Bytes echo = port.writes.back().second;
    Bytes corruptedEcho = echo;
    // Byte 1 changes from 0x01 to 0x05 under an unchanged checksum. The damaged echo must leave
    // the transmission open for the intact one that follows.
    corruptedEcho[1] ^= 0x04;
    receiveAndDecode(corruptedEcho);
    EXPECT_TRUE(ctx.link.transmitting());
    EXPECT_EQ(ctx.link.counters().checksumErrors, 2);
    receiveAndDecode(echo);
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(ReceivePath, LocoRequestSetsAddress)
{
    // The high seven bits of the address come first: 1 * 128 + 5 = 133.
    receiveAndDecode(withChecksum({0xBF, 0x01, 0x05}));
    EXPECT_EQ(ctx.link.locoRequests(), 1);
    EXPECT_EQ(ctx.link.lastLocoRequestAddress(), 133);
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
    receiveAndDecode(c.bytes);
    EXPECT_EQ(static_cast<int>(observed.received.size()), c.completed) << c.name;
}

// A byte with bit 7 set starts a message, so 0xB0 discards the unfinished 0xA0 0x01. After 0xE5
// the second byte is the length; the bytes behind a refused length have bit 7 clear and cannot
// start anything new, which keeps those counts at 0.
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
        // GoogleTest takes only letters, digits and underscores here, so "two-byte busy" becomes
        // "two_byte_busy". Case names must still differ after the replacement.
        std::string name = p.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(ReceivePath, BusyDoesNotEndOrDisturbTheEchoWait)
{
    place({0xB0, 0x01, 0x02});
    receiveAndDecode(withChecksum({0x81}));
    EXPECT_TRUE(ctx.link.transmitting());
    receiveAndDecode(port.writes.back().second);
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(ReceivePath, ManyMessagesInOneNotificationAreAllDecodedInOrder)
{
    // More messages than the old ring of 32 held: none is lost or replaced.
    Bytes bytes;
    for (int i = 0; i < 40; ++i) {
        // Using i as the address makes each message distinct, so index 31 and the final address 39
        // prove the order. It stays below 128, as a data byte must.
        const Bytes m = withChecksum({0xBF, 0x00, i});
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
    receiveAndDecode(bytes);
    ASSERT_EQ(observed.received.size(), 40u);
    EXPECT_EQ(observed.received[31], withChecksum({0xBF, 0x00, 31}));
    EXPECT_EQ(ctx.link.counters().messagesDecoded, 40);
    EXPECT_EQ(ctx.link.lastLocoRequestAddress(), 39);
}

TEST_F(ReceivePath, ForeignMessageIdenticalToOwnEndsTransmission)
{
    std::vector<int> request(30, 0);
    const int header[] = {0xED, 0x1F, 0x08, 0x66, 0x33};
    std::copy(std::begin(header), std::end(header), request.begin());
    place(request);
    // The fake port echoes nothing by itself here; the test injects the bytes. The link compares
    // content only and cannot tell who sent them.
    Bytes same = port.writes.back().second;
    receiveAndDecode(same);
    EXPECT_FALSE(ctx.link.transmitting());
}

TEST_F(ReceivePath, EveryByteOfOneNotificationIsFramed)
{
    // The receive notification may bring many bytes: all are framed in order.
    port.receive(withChecksum({0xBF, 0x00, 0x07}));
    runFor(0.05);
    EXPECT_EQ(ctx.link.lastLocoRequestAddress(), 7);
}

} // namespace
} // namespace korvo::test
