// The device side on its own: raw request bytes in, what the handheld and the
// command station do and answer. The requests are written out byte by byte
// here, not built by the program's own command set.
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvo::test {
namespace {

using sim::RequestKind;

// The sum starts at 0xFF, so XOR over the finished message, checksum included, gives 0xFF. For B0
// 01 20 it runs FF, 4F, 4E, 6E, and 6E is appended. The argument is a copy, so the caller's
// message keeps its length.
Bytes checksummed(Bytes bytes)
{
    std::uint8_t sum = 0xFF;
    for (auto b : bytes)
        sum ^= b;
    bytes.push_back(sum);
    return bytes;
}

// A handheld request: header 08 66 33, the five group-header bytes as given
// (group code and top bits already packed), the 20 data bytes with bit 7 clear.
Bytes handheldRequest(const std::array<std::uint8_t, 5>& groupHeaders, const std::array<std::uint8_t, 20>& data = {})
{
    // 0x1F is the total length of 31: these five bytes, five groups of one header and four data
    // bytes, and the checksum. The caller must put any bit 7 into the low four bits of the group's
    // header, bit 0 for the group's first byte. 0x83 at the start therefore needs header bit 0 and
    // data byte 0x03.
    Bytes m{0xED, 0x1F, 0x08, 0x66, 0x33};
    for (std::size_t g = 0; g < 5; ++g) {
        m.push_back(groupHeaders[g]);
        for (std::size_t j = 0; j < 4; ++j)
            m.push_back(data[4 * g + j]);
    }
    return checksummed(m);
}

const Bytes kPm01 = handheldRequest({0x70, 0x30, 0x10, 0x50, 0x60});
// The last byte is the finished checksum, so comparisons cover the whole message. The station
// sends the same four bytes when it accepts a request.
const Bytes kAccepted = {kOpcodeLongAck, kLongAckFollowsRequest, 0x7F, 0x59};

struct Received {
    double time;
    Bytes bytes;
};

// The simulator on virtual time with the PC side replaced by a recorder.
class Bench {
public:
    // The recorder captures this, so a Bench has to stay where it was built. It is installed in
    // the body, when the vector it appends to already exists.
    explicit Bench(sim::SimulatorConfig config = {}) : sim(scheduler, std::move(config))
    {
        sim.setPcOutput([this](const Bytes& bytes, bool) { received.push_back({clock.seconds(), bytes}); });
    }

    // Writes the message and lets `seconds` of virtual time pass.
    void send(const Bytes& message, double seconds = 0.5)
    {
        // Recorded before the simulator sees it, because answers() recognises echoes by looking
        // them up here. A test that calls sim.fromPc() directly and then uses answers() has to add
        // the message itself.
        sent.push_back(message);
        sim.fromPc(message);
        runFor(seconds);
    }
    void runFor(double seconds)
    {
        // The end of the period is an event of its own, and the pump runs until that event has
        // fired. No real time is waited for. The local flag outlives the event because the loop
        // cannot end before it is set. Events due later stay queued for the next call.
        bool reached = false;
        pump.schedule(clock.seconds() + seconds, [&reached] { reached = true; });
        while (!reached)
            pump.runPending();
    }
    // Everything the PC received except echoes of what it sent.
    std::vector<Bytes> answers() const
    {
        // Echoes are told apart by content alone, not by time or position. One entry in sent hides
        // every identical message received, while an echo that was altered on its way would show
        // up as an answer.
        std::vector<Bytes> out;
        for (const auto& r : received)
            if (std::find(sent.begin(), sent.end(), r.bytes) == sent.end())
                out.push_back(r.bytes);
        return out;
    }
    // Returns a copy, so a block kept by a test does not change with later requests. The range is
    // not checked; from + count must stay inside the buffer.
    std::vector<std::uint8_t> spi(int from, int count) const
    {
        // The cast lets this const method call handheld(); the buffer is only read.
        const auto& buffer = const_cast<sim::Simulator&>(sim).handheld().spiBuffer();
        return {buffer.begin() + from, buffer.begin() + from + count};
    }

    // The order of these four members matters. The pump takes the clock, the scheduler takes the
    // pump and the simulator takes the scheduler, and C++ initialises members in the order of
    // declaration, whatever the constructor says.
    VirtualClock clock;
    VirtualEventPump pump{clock};
    PumpScheduler scheduler{pump};
    sim::Simulator sim;
    std::vector<Received> received;
    std::vector<Bytes> sent;
};

// Data bytes of a 31-byte answer, top bits restored.
std::array<std::uint8_t, 20> dataOf(const Bytes& m)
{
    std::array<std::uint8_t, 20> data{};
    for (std::size_t k = 0; k < 20; ++k) {
        // Group headers sit at positions 5, 10, 15, 20 and 25, each followed by its four data
        // bytes. For k = 6 that gives g = 10: the byte is m[13] and its bit 7 is bit 2 of m[10].
        // The last byte read is m[29], so the message must be a complete 31-byte one.
        const std::size_t g = 5 + 5 * (k / 4);
        data[k] = static_cast<std::uint8_t>(m[g + 1 + k % 4] | (((m[g] >> (k % 4)) & 1) << 7));
    }
    return data;
}

TEST(SimulatedBus, EchoComesFirstThenTheAnswer)
{
    Bench bench;
    bench.send(kPm01);
    // An assertion rather than an expectation, because the next lines index both entries.
    ASSERT_EQ(bench.received.size(), 2u);
    EXPECT_EQ(bench.received[0].bytes, kPm01);
    EXPECT_EQ(bench.received[1].bytes, kAccepted);
    EXPECT_TRUE(bench.sim.violations().empty());
    // The traffic record has the request and the answer, not the echo.
    const auto& traffic = bench.sim.traffic();
    ASSERT_EQ(traffic.size(), 2u);
    EXPECT_TRUE(traffic[0].fromPc);
    EXPECT_EQ(traffic[0].bytes, kPm01);
    EXPECT_FALSE(traffic[1].fromPc);
    EXPECT_EQ(traffic[1].bytes, kAccepted);
}

// At 0.0006 s per byte the 31-byte request is echoed at 0.0186 s. The answer is complete 0.002 s
// latency and four byte times later, at 0.0230 s.
TEST(SimulatedBus, LocoNetTimingSpacesEchoGapLatencyAndAnswer)
{
    sim::SimulatorConfig config;
    config.timing = sim::TimingModel::loconet();
    Bench bench(config);
    bench.send(kPm01);
    ASSERT_EQ(bench.received.size(), 2u);
    const double echoAt = 31 * 0.0006;
    EXPECT_NEAR(bench.received[0].time, echoAt, 1e-9);
    // The answer waits for the latency, and the gap after the echo does not add to it.
    EXPECT_NEAR(bench.received[1].time, echoAt + 0.002 + 4 * 0.0006, 1e-9);
    // Wire time counts the bytes of both messages plus one 0.0012 s gap for each, but not the
    // device's latency: 0.0210 + 0.0024 = 0.0234 s.
    EXPECT_NEAR(bench.sim.wireSeconds(), 35 * 0.0006 + 2 * 0.0012, 1e-9);
}

TEST(SimulatedBus, PageProgramDelaysTheAcknowledgement)
{
    sim::SimulatorConfig config;
    config.timing = sim::TimingModel::loconet();
    // With this delay the acknowledgement ends about 0.523 s after the start. That is past the 0.5
    // s which send() allows by default, hence the 1.0 below.
    config.timing.pageProgramSeconds = 0.5;
    Bench bench(config);
    // 83 30 02 00, length 4
    bench.send(handheldRequest({0x01, 0x10, 0, 0, 0}, {0x03, 0x30, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}),
               1.0);
    ASSERT_EQ(bench.received.size(), 2u);
    EXPECT_NEAR(bench.received[1].time - bench.received[0].time, 0.002 + 0.5 + 4 * 0.0006, 1e-9);
}

TEST(SimulatedBus, BadChecksumIsEchoedButIgnored)
{
    Bench bench;
    Bytes broken = kPm01;
    // Only the checksum changes, so the message would still decode as a valid PM01. The zero
    // request count shows that the check comes before decoding.
    broken.back() ^= 0x01;
    bench.send(broken);
    ASSERT_EQ(bench.received.size(), 1u);
    EXPECT_EQ(bench.received[0].bytes, broken);
    EXPECT_EQ(bench.sim.requestCount(RequestKind::Pm01), 0);
    ASSERT_EQ(bench.sim.violations().size(), 1u);
    EXPECT_NE(bench.sim.violations()[0].find("checksum"), std::string::npos);
}

// Both messages are handed over with no virtual time between them, so the first cannot have been
// echoed yet. The rule looks at content: a different message is reported, an identical one is not.
TEST(SimulatedBus, SecondMessageBeforeTheEchoIsAViolationUnlessACopy)
{
    sim::SimulatorConfig config;
    config.timing = sim::TimingModel::loconet();
    Bench bench(config);
    bench.sim.fromPc(kPm01);
    bench.sim.fromPc(handheldRequest({0x00, 0x30, 0x00, 0x00, 0x00}));
    bench.runFor(0.5);
    ASSERT_EQ(bench.sim.violations().size(), 1u);
    EXPECT_NE(bench.sim.violations()[0].find("before the first was echoed"), std::string::npos);
    // The bus still carries both, one after the other.
    EXPECT_EQ(bench.sim.requestCount(RequestKind::Pm01), 1);
    EXPECT_EQ(bench.sim.requestCount(RequestKind::VersionRequest), 1);

    // The same message again is a copy written for a late echo.
    Bench copies(config);
    // One entry covers both copies, since answers() filters by content.
    copies.sent.push_back(kPm01);
    copies.sim.fromPc(kPm01);
    copies.sim.fromPc(kPm01);
    copies.runFor(0.5);
    EXPECT_TRUE(copies.sim.violations().empty());
    // A copy is not merged with the original. The handheld carries out both and answers both, so a
    // sender that repeats itself must expect two acknowledgements.
    EXPECT_EQ(copies.sim.requestCount(RequestKind::Pm01), 2);
    EXPECT_EQ(copies.answers(), (std::vector<Bytes>{kAccepted, kAccepted}));
}

// A busy bus holds the first message back; what the PC writes meanwhile goes
// on the bus behind it, and the answers follow both.
TEST(SimulatedBus, HeldBackMessageGoesOnTheBusLateWithWhatFollowsBehindIt)
{
    sim::SimulatorConfig config;
    config.timing = sim::TimingModel::loconet();
    config.faults.delayPcMessageNth = 1;
    config.faults.delayPcMessageSeconds = 0.5;
    Bench bench(config);
    // The first message is held until 0.5 s, so nothing may have arrived at 0.4 s, not even an
    // echo. The second is written at that moment and has to queue behind it instead of overtaking
    // it.
    bench.sim.fromPc(kPm01);
    bench.runFor(0.4);
    EXPECT_TRUE(bench.received.empty());
    bench.sim.fromPc(kPm01);
    bench.runFor(0.5);
    const double message = 31 * 0.0006;
    ASSERT_EQ(bench.received.size(), 4u);
    EXPECT_EQ(bench.received[0].bytes, kPm01);
    EXPECT_NEAR(bench.received[0].time, 0.5 + message, 1e-9);
    EXPECT_EQ(bench.received[1].bytes, kPm01);
    // The second echo ends at 0.5 + 0.0372 + 0.0012 = 0.5384 s. The 0.0012 s gap is over before
    // the first answer's 0.002 s latency, so the waiting message gets the bus ahead of both
    // answers.
    EXPECT_NEAR(bench.received[1].time, 0.5 + 2 * message + 0.0012, 1e-9);
    EXPECT_EQ(bench.received[2].bytes, kAccepted);
    EXPECT_EQ(bench.received[3].bytes, kAccepted);
    EXPECT_TRUE(bench.sim.violations().empty());
}

// The simulator has to put the message together from single bytes. The comparison also proves that
// the echo comes back in one piece, since fragments would not match the entry in sent and would be
// listed as answers.
TEST(SimulatedBus, MessagesArriveInPiecesAsFromAPacedWrite)
{
    Bench bench;
    bench.sent.push_back(kPm01);
    for (auto b : kPm01)
        bench.sim.fromPc(Bytes{b});
    bench.runFor(0.1);
    EXPECT_EQ(bench.answers(), std::vector<Bytes>{kAccepted});
}

TEST(SimulatedBus, UnknownRequestsAreReported)
{
    // All of these have valid checksums, so they get as far as decoding and are refused for their
    // content. Each runs on its own Bench, which keeps the counts at one.
    const std::vector<Bytes> unknown = {
        handheldRequest({0x10, 0x30, 0, 0, 0}),                       // group code 1 = 1
        handheldRequest({0x00, 0x70, 0, 0, 0}),                       // request kind 7
        checksummed({0xED, 0x1F, 0x08, 0x12, 0x34, 0x70, 0, 0, 0, 0, 0x30, 0, 0, 0, 0,
                     0x10, 0, 0, 0, 0, 0x50, 0, 0, 0, 0, 0x60, 0, 0, 0, 0}),  // foreign header
        checksummed({0xB0, 0x01, 0x20}),                              // a switch request
    };
    for (const auto& request : unknown) {
        Bench bench;
        bench.send(request);
        EXPECT_TRUE(bench.answers().empty());
        EXPECT_EQ(bench.sim.requestCount(RequestKind::Unknown), 1);
        ASSERT_EQ(bench.sim.violations().size(), 1u);
        EXPECT_NE(bench.sim.violations()[0].find("unknown request"), std::string::npos);
    }
}

// The packed requests as the command set must send them decode to the
// intended flash command with its address and length.
TEST(SimulatedHandheld, ContinuousReadFillsTheSpiBufferFromPosition8)
{
    Bench bench;
    std::vector<std::uint8_t> content(32);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(0xC0 + i);
    // In the request below, header 05 restores bit 7 of the first and third data bytes, turning 68
    // and 20 into E8 and A0. The last byte, 0x28 = 40, is the transfer length: 8 positions for the
    // command phase and 32 bytes of content, which is why the content starts at position 8.
    bench.sim.handheld().writeFlash(0x30A000, content);
    // read_flash_to_spibuf(0x30A000, 32): E8 30 A0 00 ... 40
    bench.send(checksummed({0xED, 0x1F, 0x08, 0x66, 0x33, 0x05, 0x68, 0x30, 0x20, 0x00, 0x10, 0, 0, 0, 0,
                            0x00, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0x00, 0, 0, 0, 0x28}));
    EXPECT_EQ(bench.sim.requestCount(RequestKind::ReadFlashToSpi), 1);
    EXPECT_EQ(bench.answers(), std::vector<Bytes>{kAccepted});
    EXPECT_EQ(bench.spi(8, 32), content);
    // Beyond the 40 transferred bytes the buffer keeps what it held.
    EXPECT_EQ(bench.spi(40, 1), std::vector<std::uint8_t>{0});
}

TEST(SimulatedHandheld, ReadSpiAnswersTheAddressedTwentyBytes)
{
    struct Case {
        std::array<std::uint8_t, 5> groups;
        int offset;
    };
    // The last three group codes hold the buffer offset in octal digits: offset / 64, then (offset
    // / 8) & 7, then offset & 7. 20 becomes 0, 2, 4; 127 becomes 1, 7, 7; 40 becomes 0, 5, 0.
    for (const Case& c : {Case{{0x00, 0x20, 0x00, 0x20, 0x40}, 20}, Case{{0x00, 0x20, 0x10, 0x70, 0x70}, 127},
                          Case{{0x00, 0x20, 0x00, 0x50, 0x00}, 40}}) {
        Bench bench;
        // Fill the buffer through a continuous read of a patterned flash area.
        std::vector<std::uint8_t> content(150);
        // Multiplying by 3 gives no repeats within 256 steps, so all 150 bytes differ and an
        // answer taken from a wrong offset cannot match by chance.
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<std::uint8_t>(i * 3 + 1);
        bench.sim.handheld().writeFlash(0x1000, content);
        bench.send(checksummed({0xED, 0x1F, 0x08, 0x66, 0x33, 0x01, 0x68, 0x00, 0x10, 0x00, 0x10, 0, 0, 0, 0,
                                0x00, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0x08, 0, 0, 0, 0x1E}));  // E8 00 10 00, length 158
        // Drops the echo and acknowledgement of the fill, leaving just the read's answer to count.
        // The sent list is kept, so echoes are still recognised.
        bench.received.clear();
        bench.send(handheldRequest(c.groups));
        EXPECT_EQ(bench.sim.requestCount(RequestKind::ReadSpi), 1) << c.offset;
        const auto answers = bench.answers();
        ASSERT_EQ(answers.size(), 1u) << c.offset;
        ASSERT_EQ(answers[0].size(), 31u);
        EXPECT_EQ(answers[0][0], kOpcodePeerTransfer);
        const auto data = dataOf(answers[0]);
        // First the answer is compared with the buffer, then the buffer with the flash content,
        // which lies 8 positions further on. Offset 127 must therefore show content bytes 119 to
        // 138.
        EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), bench.spi(c.offset, 20)) << c.offset;
        EXPECT_EQ(bench.spi(c.offset, 20), (std::vector<std::uint8_t>(content.begin() + std::max(c.offset - 8, 0),
                                                                       content.begin() + c.offset + 12)))
            << c.offset;
    }
}

TEST(SimulatedHandheld, ChunkedBufferWriteWithTransferLandsInBuffer1)
{
    Bench bench;
    // Buffer bytes 0..78 in four chunks: 84 30 01 40, then 64 data bytes with top bits.
    std::array<std::uint8_t, 80> buffer{};
    // The command's last two bytes, 01 40, select position 0x140 in buffer 1. Its 64 data bytes
    // fill 0x140 to 0x17F, the range checked at the end.
    buffer[0] = kFlashBufferWrite;
    buffer[1] = 0x30;
    buffer[2] = 0x01;
    buffer[3] = 0x40;
    for (std::size_t i = 0; i < 64; ++i)
        buffer[4 + i] = static_cast<std::uint8_t>(0x80 + i);
    // Offset 60 has to come last: that chunk also starts the transfer, which uses whatever the SPI
    // buffer holds by then.
    for (int offset : {0, 20, 40, 60}) {
        std::array<std::uint8_t, 20> data{};
        std::array<std::uint8_t, 5> groups{};
        for (std::size_t k = 0; k < 20; ++k) {
            data[k] = buffer[static_cast<std::size_t>(offset) + k] & 0x7F;
            if (buffer[static_cast<std::size_t>(offset) + k] & 0x80)
                groups[k / 4] = static_cast<std::uint8_t>(groups[k / 4] | (1 << (k % 4)));
        }
        const bool last = offset == 60;
        // Group code 2 tells the two requests apart: 0 only stores the chunk, 1 stores it and
        // starts the transfer.
        groups[1] = static_cast<std::uint8_t>(groups[1] | (last ? 0x10 : 0x00));
        // The offset is split as in the read request: 60 gives 0, 7 and 4, so headers three to
        // five get 0x00, 0x70 and 0x40 on top of their data bits. The shift binds tighter than the
        // OR.
        groups[2] = static_cast<std::uint8_t>(groups[2] | ((offset / 64) & 1) << 4);
        groups[3] = static_cast<std::uint8_t>(groups[3] | ((offset / 8) & 7) << 4);
        groups[4] = static_cast<std::uint8_t>(groups[4] | (offset & 7) << 4);
        if (last) {
            // The transfer length takes the place of the chunk's last data byte. That costs
            // nothing, because it is buffer position 79 and only 0 to 67 are in use (4 command
            // bytes and 64 data bytes, hence 68). Bit 3 of the fifth header would be this byte's
            // bit 7 and must be clear for a length below 128.
            data[19] = 68;
            groups[4] = static_cast<std::uint8_t>(groups[4] & ~0x08);
        }
        bench.send(handheldRequest(groups, data));
    }
    EXPECT_EQ(bench.sim.requestCount(RequestKind::WriteSpi), 3);
    EXPECT_EQ(bench.sim.requestCount(RequestKind::WriteSpiTransfer), 1);
    EXPECT_EQ(bench.answers(), std::vector<Bytes>(4, kAccepted));
    const auto& buffer1 = bench.sim.handheld().buffer1();
    EXPECT_EQ(std::vector<std::uint8_t>(buffer1.begin() + 0x140, buffer1.begin() + 0x180),
              std::vector<std::uint8_t>(buffer.begin() + 4, buffer.begin() + 68));
    // The bytes on either side of the range still hold the erased value, so the write neither
    // started early nor ran over.
    EXPECT_EQ(buffer1[0x13F], 0xFF);
    EXPECT_EQ(buffer1[0x180], 0xFF);
    EXPECT_TRUE(bench.sim.violations().empty());
}

// 53 30 02 00 / 83 30 02 00 with length 4 (bit 8 of 0x300300 is dropped by the sender).
const Bytes kPageToBuffer1 = handheldRequest({0x00, 0x10, 0, 0, 0}, {0x53, 0x30, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
// Header 01 gives the first data byte its bit 7, so 03 arrives as 0x83. The 0x53 of the copy
// command fits in seven bits and needs no header bit.
const Bytes kProgramBuffer1 = handheldRequest({0x01, 0x10, 0, 0, 0}, {0x03, 0x30, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});

TEST(SimulatedHandheld, PageCopiedToBuffer1AndProgrammedBackUnchanged)
{
    Bench bench;
    std::vector<std::uint8_t> page(512);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    bench.sim.handheld().writeFlash(0x300200, page);
    bench.send(kPageToBuffer1);
    EXPECT_EQ(bench.sim.requestCount(RequestKind::PageToBuffer1), 1);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), bench.sim.handheld().buffer1().begin()));
    bench.send(kProgramBuffer1);
    EXPECT_EQ(bench.sim.requestCount(RequestKind::ProgramBuffer1), 1);
    EXPECT_EQ(bench.sim.handheld().readFlash(0x300200, 512), page);
    // The count belongs to the 512-byte page, whichever address inside it is asked for. Loading
    // the content with writeFlash() does not count as programming, so the total is one as well.
    EXPECT_EQ(bench.sim.handheld().pageProgramCount(0x300200), 1);
    EXPECT_EQ(bench.sim.handheld().pageProgramCount(0x300300), 1);  // the same page
    EXPECT_EQ(bench.sim.handheld().totalPagePrograms(), 1);
    EXPECT_EQ(bench.answers(), std::vector<Bytes>(2, kAccepted));
}

// The chip's compare of page 0x300200 with buffer 1 (60 30 02 00, a 4-byte
// transfer), its status read (D7, a 2-byte transfer: bit 7 of D7 travels in
// the group header) and the SPI buffer's first 20 bytes, where byte 1 is the status.
const Bytes kCompareWithBuffer1 = handheldRequest({0x00, 0x10, 0, 0, 0}, {0x60, 0x30, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
const Bytes kStatusRead = handheldRequest({0x01, 0x10, 0, 0, 0}, {0x57, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
const Bytes kReadSpi0 = handheldRequest({0x00, 0x20, 0, 0, 0});

TEST(SimulatedHandheld, ComparesAPageWithBuffer1AndTellsTheOutcomeInItsStatus)
{
    struct Case {
        const char* what;
        bool pageChanged;  // after the copy into buffer 1
        bool withoutCompare;
        bool alwaysEqual;
        std::uint8_t status;
    };
    // The two regular results differ by 0x40, which is bit 6. The last two rows change the page as
    // the second one does, but the status must not reveal it.
    const Case cases[] = {
        {"equal: ready, 32 Mbit, 512-byte pages", false, false, false, 0xB5},
        {"one byte differs: bit 6", true, false, false, 0xF5},
        {"a chip without the commands", true, true, false, 0xFF},
        {"a compare that always says equal", true, false, true, 0xB5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatorConfig config;
        config.faults.chipWithoutCompare = c.withoutCompare;
        config.faults.compareAlwaysEqual = c.alwaysEqual;
        Bench bench(config);
        bench.sim.handheld().writeFlash(0x300200, std::vector<std::uint8_t>(512, 0x3C));
        bench.send(kPageToBuffer1);
        // The change comes after the copy, so that buffer 1 keeps the old content. It hits the
        // last of the 512 bytes, which a compare that stops early would miss.
        if (c.pageChanged)
            bench.sim.handheld().writeFlash(0x300200 + 511, {0x3D});
        // The order is fixed: the compare sets the status, the status read brings it into the SPI
        // buffer, and the SPI read carries it to the PC. The PC gets three acknowledgements and
        // one data message.
        bench.send(kCompareWithBuffer1);
        bench.send(kStatusRead);
        bench.send(kReadSpi0);
        EXPECT_EQ(bench.sim.requestCount(RequestKind::ComparePage), 1);
        EXPECT_EQ(bench.sim.requestCount(RequestKind::StatusRead), 1);
        ASSERT_EQ(bench.answers().size(), 4u);
        EXPECT_EQ(dataOf(bench.answers().back())[1], c.status);
        // Without the compare commands the request still arrives and is acknowledged, but no
        // compare is carried out.
        EXPECT_EQ(bench.sim.handheld().compareCount(), c.withoutCompare ? 0 : 1);
        EXPECT_TRUE(bench.sim.violations().empty());
    }
}

// An acknowledgement alone does not show that the copy took place. The second, identical request
// does work, because the fault hits only the copy with the configured number.
TEST(SimulatedHandheld, ALostCopyIsAcknowledgedButLeavesBuffer1AsItWas)
{
    sim::SimulatorConfig config;
    config.faults.loseCopyNth = 1;
    Bench bench(config);
    bench.sim.handheld().writeFlash(0x300200, std::vector<std::uint8_t>(512, 0x3C));
    bench.send(kPageToBuffer1);
    EXPECT_EQ(bench.answers(), std::vector<Bytes>{kAccepted});
    EXPECT_EQ(bench.sim.handheld().buffer1()[0], 0xFF);
    bench.send(kPageToBuffer1);
    EXPECT_EQ(bench.sim.handheld().buffer1()[0], 0x3C);
}

TEST(SimulatedHandheld, ProgramErasesThePageFirst)
{
    Bench bench;
    // A page of zeros; programming without an erase could only clear more bits.
    bench.sim.handheld().writeFlash(0x300200, std::vector<std::uint8_t>(512, 0x00));
    // This page is both the source for buffer 1 and the upper neighbour of the programmed page, as
    // 0x300200 + 0x200 = 0x300400. Its first byte is checked at the end, along with the last byte
    // below the programmed page.
    bench.sim.handheld().writeFlash(0x300400, std::vector<std::uint8_t>(512, 0xA5));
    // Buffer 1 from the 0xA5 page: 53 30 04 00
    bench.send(handheldRequest({0x00, 0x10, 0, 0, 0}, {0x53, 0x30, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}));
    bench.send(kProgramBuffer1);
    EXPECT_EQ(bench.sim.handheld().readFlash(0x300200, 512), std::vector<std::uint8_t>(512, 0xA5));
    // Neighbouring pages untouched.
    EXPECT_EQ(bench.sim.handheld().readFlash(0x3001FF, 1), std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(bench.sim.handheld().readFlash(0x300400, 1), std::vector<std::uint8_t>{0xA5});
}

TEST(SimulatedHandheld, PreloadedStateIsErasedExceptWhatWasConfigured)
{
    sim::SimulatorConfig config;
    config.handheld.locoAddress = 300;
    config.handheld.text51 = "ROT";
    config.handheld.text52 = "GRÜN";
    Bench bench(config);
    auto& handheld = bench.sim.handheld();
    // The record holds the low seven bits first: 300 = 2 * 128 + 44 is stored as 44, 2.
    EXPECT_EQ(handheld.readFlash(kConfigurationRecord + kLocoAddressLowPosition, 2),
              (std::vector<std::uint8_t>{300 & 0x7F, 300 >> 7}));
    EXPECT_EQ(handheld.locoAddress(), 300);
    // Text 51 of language 0: length, then display codes (R = 27, O = 24, T = 29).
    EXPECT_EQ(handheld.readFlash(textRecordAddress(0, 51), 4), (std::vector<std::uint8_t>{3, 27, 24, 29}));
    // The length byte counts display codes, so Ü is one character with code 38 and the length is
    // 4.
    EXPECT_EQ(handheld.readFlash(textRecordAddress(0, 52), 5), (std::vector<std::uint8_t>{4, 16, 27, 38, 23}));
    const auto& flash = handheld.flash();
    ASSERT_EQ(flash.size(), 4u * 1024 * 1024);
    const auto programmed = std::count_if(flash.begin(), flash.end(), [](std::uint8_t b) { return b != 0xFF; });
    // Two address bytes, a length and three codes, and a length and four codes: 11 bytes in all.
    // The count is taken before the texts below are written, which would add to it.
    EXPECT_EQ(programmed, 2 + 4 + 5);
    // The display has no lower case: such characters are stored as blanks.
    handheld.writeDisplayText(3, 255, "Frei ß!");
    // Of the 7 characters only F has a code here, 15. The other six, the real blank and the
    // exclamation mark included, are stored as 39.
    EXPECT_EQ(handheld.readFlash(textRecordAddress(3, 255), 8),
              (std::vector<std::uint8_t>{7, 15, 39, 39, 39, 39, 39, 39}));
    handheld.writeDisplayText(3, 255, "");
    EXPECT_EQ(handheld.readFlash(textRecordAddress(3, 255), 1), std::vector<std::uint8_t>{0});
}

// The three non-zero bytes are the confirmation. The same group codes with all data zero do not
// restart the handheld.
const Bytes kRestart = handheldRequest({0x50, 0x40, 0x20, 0x30, 0x60},
                                       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x52, 0x53, 0x54, 0, 0, 0, 0});

TEST(SimulatedHandheld, RestartAnnouncesTheStoredLocoAfterTheDelay)
{
    sim::SimulatorConfig config;
    config.handheld.locoAddress = 1234;
    config.handheld.restartDelaySeconds = 2.5;
    Bench bench(config);
    bench.sim.handheld().setVersionAfterRestart(3, 7);
    // The request gets no acknowledgement. After 2.0 s the handheld counts as restarted but is
    // silent, the PM01 takes the time to 2.1 s, and the following second reaches past the
    // announcement at 2.5 s.
    bench.send(kRestart, 2.0);
    EXPECT_TRUE(bench.sim.handheld().restarted());
    EXPECT_TRUE(bench.answers().empty());
    // Still starting: a PM01 now goes unanswered.
    bench.send(kPm01, 0.1);
    EXPECT_TRUE(bench.answers().empty());
    bench.runFor(1.0);
    const auto answers = bench.answers();
    ASSERT_EQ(answers.size(), 1u);
    // On the bus the high part comes first, the reverse of the configuration record: 1234 = 9 *
    // 128 + 82 is sent as 9, 82.
    EXPECT_EQ(answers[0], checksummed({kOpcodeLocoRequest, 1234 / 128, 1234 % 128}));
    EXPECT_NEAR(std::find_if(bench.received.begin(), bench.received.end(),
                             [](const Received& r) { return r.bytes[0] == kOpcodeLocoRequest; })
                    ->time,
                2.5, 1e-9);
    // From then on the new firmware's version.
    bench.received.clear();
    bench.send(handheldRequest({0x00, 0x30, 0, 0, 0}));
    const auto versionAnswers = bench.answers();
    ASSERT_EQ(versionAnswers.size(), 1u);
    const auto data = dataOf(versionAnswers[0]);
    EXPECT_EQ(data[0], 3);
    EXPECT_EQ(data[1], 7);
}

TEST(SimulatedHandheld, RestartWithoutItsConfirmationIsIgnored)
{
    Bench bench;
    // Five seconds outlast the default restart delay of 3 s, so a restart carried out by mistake
    // would show up as an announcement.
    bench.send(handheldRequest({0x50, 0x40, 0x20, 0x30, 0x60}), 5.0);
    EXPECT_FALSE(bench.sim.handheld().restarted());
    EXPECT_TRUE(bench.answers().empty());
    ASSERT_EQ(bench.sim.violations().size(), 1u);
    EXPECT_NE(bench.sim.violations()[0].find("restart confirmation"), std::string::npos);
}

TEST(SimulatedStation, VersionAnswerCarriesTheDigits)
{
    sim::SimulatorConfig config;
    config.station.versionDigits = "4212345678";
    Bench bench(config);
    bench.send(checksummed({0xED, 0x0F, 0x01, 0x51, 0x42, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bench.sim.requestCount(RequestKind::StationVersion), 1);
    // 0x42 0x12 0x34 0x56 0x78: none has bit 7, so position 6 stays 0.
    EXPECT_EQ(bench.answers(), std::vector<Bytes>{checksummed({0xE5, 0x0F, 0x01, 0x50, 0x42, 0x09, 0x00, 0x42, 0x12,
                                                               0x34, 0x56, 0x78, 0, 0})});
    sim::SimulatorConfig high;
    // Each pair of digits becomes one byte. These digits are chosen so that the first two bytes,
    // 0x90 and 0x80, need bit 7 and the other three do not, giving bits 0 and 1 and thus 0x03.
    high.station.versionDigits = "9080706050";
    Bench other(high);
    other.send(checksummed({0xED, 0x0F, 0x01, 0x51, 0x42, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto answers = other.answers();
    ASSERT_EQ(answers.size(), 1u);
    // 0x90 and 0x80 carry their top bits in position 6.
    EXPECT_EQ(answers[0][6], 0x03);
    EXPECT_EQ(Bytes(answers[0].begin() + 7, answers[0].begin() + 12),
              (Bytes{0x10, 0x00, 0x70, 0x60, 0x50}));
}

// Station messages: header 08 51 4B, group codes 7, 7, 3, code 4, code 5.
Bytes stationRequest(int code4, int code5, const std::array<std::uint8_t, 20>& data)
{
    // Unlike handheldRequest(), this takes full 8-bit data and moves the top bits into the group
    // headers itself. A 0xD6 at data position 8 is sent as 56, and the header of its group, code
    // 3, becomes 0x31.
    Bytes m{0xED, 0x1F, 0x08, 0x51, 0x4B};
    const int codes[5] = {7, 7, 3, code4, code5};
    for (std::size_t g = 0; g < 5; ++g) {
        std::uint8_t header = static_cast<std::uint8_t>(codes[g] << 4);
        for (std::size_t j = 0; j < 4; ++j)
            if (data[4 * g + j] & 0x80)
                header = static_cast<std::uint8_t>(header | (1 << j));
        m.push_back(header);
        for (std::size_t j = 0; j < 4; ++j)
            m.push_back(data[4 * g + j] & 0x7F);
    }
    return checksummed(m);
}

std::array<std::uint8_t, 20> keyData(std::uint8_t first, bool withFirstPart = true)
{
    // The key is split in the message: its first three bytes go to positions 1 to 3 and the other
    // eight to positions 8 to 15. What is not filled stays zero, also positions 1 to 3 when the
    // first part is left out.
    const std::array<std::uint8_t, 11> key{0x4B, 0x4F, 0x52, 0x56, 0x4F, 0x32, 0x55, 0x50, 0x44, 0x41, 0x54};
    std::array<std::uint8_t, 20> data{};
    data[0] = first;
    if (withFirstPart)
        std::copy(key.begin(), key.begin() + 3, data.begin() + 1);
    std::copy(key.begin() + 3, key.end(), data.begin() + 8);
    return data;
}

TEST(SimulatedStation, EnterConfirmsWithTheKeyThenTellsItsBootLoaderVersion)
{
    Bench bench;
    bench.send(stationRequest(7, 0, keyData(0)));
    const auto answers = bench.answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], kAccepted);
    const Bytes& confirm = answers[1];
    ASSERT_EQ(confirm.size(), 31u);
    // The confirmation returns the key at the positions it was sent in. Compared are the five
    // leading bytes, four complete groups and the header of the fifth; the remaining data and the
    // checksum are not looked at.
    EXPECT_EQ(Bytes(confirm.begin(), confirm.begin() + 26),
              (Bytes{0xE5, 0x1F, 0x01, 0x50, 0x43, 0x70, 0x00, 0x4B, 0x4F, 0x52, 0x70, 0, 0, 0, 0, 0x30, 0x56,
                     0x4F, 0x32, 0x55, 0x70, 0x50, 0x44, 0x41, 0x54, 0x00}));
    EXPECT_TRUE(bench.sim.station().inUpdateMode());

    bench.received.clear();
    // Asking for the version needs only the second part of the key. The answer is a long
    // acknowledgement with the version, here 5, in the place where an accepted request has 127.
    bench.send(stationRequest(4, 0, keyData(0, false)));
    EXPECT_EQ(bench.answers(), std::vector<Bytes>{checksummed({kOpcodeLongAck, kLongAckFollowsRequest, 5})});

    bench.received.clear();
    // This request, group code 4 zero and first data byte 5, ends the update mode and is simply
    // acknowledged.
    bench.send(stationRequest(0, 0, keyData(5)));
    EXPECT_EQ(bench.answers(), std::vector<Bytes>{kAccepted});
    EXPECT_FALSE(bench.sim.station().inUpdateMode());
    EXPECT_TRUE(bench.sim.violations().empty());
}

TEST(SimulatedStation, WrongKeyIsNotAnswered)
{
    Bench bench;
    auto data = keyData(0);
    // One wrong byte in the second part of the key is enough for the station to stay silent and
    // out of update mode.
    data[9] = 0x00;
    bench.send(stationRequest(7, 0, data));
    EXPECT_TRUE(bench.answers().empty());
    EXPECT_FALSE(bench.sim.station().inUpdateMode());
    EXPECT_EQ(bench.sim.violations().size(), 1u);
}

TEST(SimulatedStation, WithoutAck127ItAnswersOneAlone)
{
    sim::SimulatorConfig config;
    config.station.confirmWithAck127 = false;
    Bench bench(config);
    bench.send(stationRequest(7, 0, keyData(0)));
    // The single acknowledgement carries 1 instead of 127, and no second message with the key
    // follows.
    EXPECT_EQ(bench.answers(), std::vector<Bytes>{checksummed({kOpcodeLongAck, kLongAckFollowsRequest, 1})});
}

TEST(SimulatedStation, DisplayMessagesAreRecordedNotAnswered)
{
    Bench bench;
    std::array<std::uint8_t, 20> text{};
    // The hex escape ends at the R, which is no hex digit. The 13 characters fit in the 20 data
    // bytes, and the zeros behind them must not appear in the displayed text.
    const std::string windows1252 = "Update K\xD6RVO2";   // Ö in the Windows code page
    std::copy(windows1252.begin(), windows1252.end(), text.begin());
    bench.send(stationRequest(1, 0, {}));
    bench.send(stationRequest(1, 3, text));
    EXPECT_TRUE(bench.answers().empty());
    EXPECT_EQ(bench.sim.requestCount(RequestKind::StationDisplay), 2);
    EXPECT_EQ(bench.sim.station().displayMessages().size(), 2u);
    EXPECT_EQ(bench.sim.station().displayedText(), "Update KÖRVO2");
}

TEST(SimulatedStation, AbsentStationStaysSilent)
{
    sim::SimulatorConfig config;
    config.station.present = false;
    Bench bench(config);
    bench.send(checksummed({0xED, 0x0F, 0x01, 0x51, 0x42, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(bench.answers().empty());
    EXPECT_EQ(bench.received.size(), 1u);  // the echo
}

// ------------------------------------------------------------------ faults

TEST(SimulatorFaults, IgnoresTheNthRequestOfAKindAndTheFollowingOnes)
{
    sim::SimulatorConfig config;
    config.faults.ignoreRequestKind = static_cast<int>(RequestKind::Pm01);
    config.faults.ignoreNth = 2;
    config.faults.ignoreCount = 2;
    Bench bench(config);
    std::vector<int> answered;
    for (int i = 1; i <= 5; ++i) {
        const auto before = bench.answers().size();
        bench.send(kPm01);
        if (bench.answers().size() > before)
            answered.push_back(i);
    }
    // Starting at the second request and lasting for two, the fault swallows requests 2 and 3.
    // They are still counted as received, so the total below is 5.
    EXPECT_EQ(answered, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(bench.sim.requestCount(RequestKind::Pm01), 5);
}

TEST(SimulatorFaults, CorruptsTheNextReadBacksOfOnePage)
{
    sim::SimulatorConfig config;
    config.faults.corruptReadBackPage = 0x300200;
    config.faults.corruptReadBacks = 2;
    Bench bench(config);
    bench.sim.handheld().writeFlash(kFirmwareBaseAddress, std::vector<std::uint8_t>(1024, 0x11));
    // E8 30 xx 00, length 72: one 64-byte block
    const auto readAt = [&bench](std::uint8_t middle) {
        bench.send(handheldRequest({0x01, 0x10, 0, 0, 0}, {0x68, 0x30, middle, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 72}));
        const auto block = bench.spi(8, 64);
        // Counts the bytes that came through unchanged, so 63 of 64 means exactly one was altered.
        // The address byte in middle must stay below 0x80, because the header above sets bit 7 for
        // the first data byte only.
        return static_cast<int>(std::count(block.begin(), block.end(), 0x11));
    };
    EXPECT_EQ(readAt(0x00), 64); // the first firmware page untouched
    EXPECT_EQ(readAt(0x02), 63);
    EXPECT_EQ(readAt(0x02), 63);
    EXPECT_EQ(readAt(0x02), 64);   // only two
    // The stored page is intact: the fault alters what is read, not what the flash holds.
    EXPECT_EQ(bench.sim.handheld().readFlash(0x300200, 64), std::vector<std::uint8_t>(64, 0x11));
}

TEST(SimulatorFaults, CorruptedReadBacksCanStartLaterAndDifferFromEachOther)
{
    sim::SimulatorConfig config;
    config.faults.corruptReadBackPage = kFirmwareBaseAddress;
    config.faults.corruptReadBackSkip = 1;
    config.faults.corruptReadBacks = 2;
    Bench bench(config);
    bench.sim.handheld().writeFlash(kFirmwareBaseAddress, std::vector<std::uint8_t>(64, 0x11));
    const auto read = [&bench] {
        bench.send(handheldRequest({0x01, 0x10, 0, 0, 0}, {0x68, 0x30, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 72}));
        return bench.spi(8, 64);
    };
    // The skip lets the first read through, the next two are altered and the fourth is correct
    // again.
    const std::vector<std::uint8_t> stored(64, 0x11);
    EXPECT_EQ(read(), stored);
    const auto first = read();
    const auto second = read();
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x11), 63);
    EXPECT_EQ(std::count(second.begin(), second.end(), 0x11), 63);
    // The two altered reads must differ from each other, so reading twice and comparing the
    // results cannot pass for a confirmation.
    EXPECT_NE(first, second);
    EXPECT_EQ(read(), stored);
}

TEST(SimulatorFaults, DroppedEchoStillReachesTheDevices)
{
    sim::SimulatorConfig config;
    config.faults.dropEchoNth = 1;
    Bench bench(config);
    bench.send(kPm01);
    bench.send(kPm01);
    // The first request brings only its acknowledgement, the second brings echo and
    // acknowledgement. The dropped echo is withheld from the PC alone.
    ASSERT_EQ(bench.received.size(), 3u);
    EXPECT_EQ(bench.received[0].bytes, kAccepted);
    EXPECT_EQ(bench.received[1].bytes, kPm01);
    EXPECT_EQ(bench.received[2].bytes, kAccepted);
}

TEST(SimulatorFaults, CorruptsTheNthMessageToThePc)
{
    sim::SimulatorConfig config;
    config.faults.corruptBusByteNth = 2;
    Bench bench(config);
    bench.send(kPm01);
    ASSERT_EQ(bench.received.size(), 2u);
    EXPECT_EQ(bench.received[0].bytes, kPm01);
    // The echo counts as the first message to the PC, so the second is the acknowledgement. Its 7F
    // becomes 7E while the checksum stays 59, so the receiver can detect the damage.
    EXPECT_EQ(bench.received[1].bytes, (Bytes{kOpcodeLongAck, kLongAckFollowsRequest, 0x7E, 0x59}));
}

TEST(SimulatorFaults, SilentDevicesOnlyEcho)
{
    sim::SimulatorConfig config;
    config.faults.silentHandheld = true;
    config.faults.silentStation = true;
    Bench bench(config);
    bench.send(kPm01);
    bench.send(stationRequest(7, 0, keyData(0)));
    EXPECT_TRUE(bench.answers().empty());
    EXPECT_EQ(bench.received.size(), 2u);
    EXPECT_FALSE(bench.sim.station().inUpdateMode());
}

TEST(SimulatorFaults, TimedFaultsAndTheNthRequestOfAnyKind)
{
    struct Case {
        const char* name;
        void (*set)(sim::Faults&);
        std::vector<std::size_t> receivedAfterEach;   // messages at the PC after each of three requests, 1 s apart
    };
    // The requests go out at 0, 1 and 2 s, and an undisturbed one adds two messages. A silent
    // handheld leaves the third with its echo only, an unplugged adapter leaves it with nothing,
    // and an ignored second request costs one answer.
    const Case cases[] = {
        {"handheld silent from 1.5 s", [](sim::Faults& f) { f.silentHandheldFromSeconds = 1.5; }, {2, 4, 5}},
        {"unplugged at 1.5 s", [](sim::Faults& f) { f.unplugAtSeconds = 1.5; }, {2, 4, 4}},
        {"2nd request of any kind", [](sim::Faults& f) { f.ignoreRequestNth = 2; }, {2, 3, 5}},
    };
    for (const auto& c : cases) {
        sim::SimulatorConfig config;
        c.set(config.faults);
        Bench bench(config);
        std::vector<std::size_t> counts;
        for (int i = 0; i < 3; ++i) {
            bench.send(kPm01, 1.0);
            counts.push_back(bench.received.size());
        }
        EXPECT_EQ(counts, c.receivedAfterEach) << c.name;
    }
}

TEST(SimulatorFaults, RandomLossFollowsItsSeed)
{
    const auto run = [](unsigned seed) {
        sim::SimulatorConfig config;
        config.faults.loseOneIn = 4;
        config.faults.lossSeed = seed;
        Bench bench(config);
        for (int i = 0; i < 40; ++i)
            bench.send(kPm01, 0.1);
        std::vector<double> times;
        for (const auto& r : bench.received)
            times.push_back(r.time);
        // The arrival times are returned along with the number of losses, because two seeds could
        // lose equally many messages at different places.
        return std::make_pair(bench.sim.lostMessages(), times);
    };
    const auto first = run(7);
    // 40 requests put up to 80 messages on the bus; about a quarter are lost.
    EXPECT_GT(first.first, 5);
    // A quarter of 80 is 20; the wide bounds allow for the spread of a random sequence.
    EXPECT_LT(first.first, 40);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8).second, first.second);
}

TEST(SimulatorFaults, LocoRequestAfterRestartCanBeLateWrongOrMissing)
{
    struct Case {
        bool never;
        int address;
        double extraDelay;
        std::vector<Bytes> expected;
    };
    // An address of -1 leaves the stored loco in place, while 77 is announced instead of it. The
    // restart request is not acknowledged, so nothing but the announcement can appear among the
    // answers.
    const std::vector<Case> cases = {
        {false, -1, 2.0, {}}, // 3 + 2 s: not yet after 4 s
        {false, 77, 0.0, {checksummed({kOpcodeLocoRequest, 0x00, 77})}},
        {true, -1, 0.0, {}},
    };
    for (const Case& c : cases) {
        sim::SimulatorConfig config;
        config.faults.neverAnnounce = c.never;
        config.faults.announceLocoAddress = c.address;
        config.faults.extraAnnounceDelaySeconds = c.extraDelay;
        Bench bench(config);
        bench.send(kRestart, 4.0);
        EXPECT_EQ(bench.answers(), c.expected) << c.address << " " << c.extraDelay;
        bench.runFor(10.0);
        // By now 14 s have passed, enough for the late announcement due at 5 s, so only the
        // handheld told never to announce may still be without one.
        EXPECT_EQ(bench.sim.handheld().announced(), !c.never);
    }
}

} // namespace
} // namespace korvo::test
