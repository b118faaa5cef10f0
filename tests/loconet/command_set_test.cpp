#include "link_fixture.h"

#include "commands/boot_loader.h"
#include "commands/command_station.h"
#include "loconet/message_forms.h"
#include "text/failure_texts.h"

#include <functional>

namespace korvo::test {
namespace {

// A device on the fake port: every written message is echoed, then the
// device may answer it.
class CommandSet : public LinkFixture {
protected:
    CommandSet()
    {
        port.onWrite = [this](const Bytes& bytes) {
            // The echo is due before the reply, as on a bus where the sender hears its own message
            // first. Without an `answer`, or with an empty reply, the device stays silent but the
            // echo still comes.
            port.receive(bytes, 0.002);
            if (answer) {
                // Called at the moment of writing, not of delivery, so a counter inside `answer`
                // counts the requests sent.
                const Bytes reply = answer(bytes);
                if (!reply.empty())
                    port.receive(reply, 0.004);
            }
        };
    }

    Bytes lastWritten() const { return port.writes.empty() ? Bytes{} : port.writes.back().second; }

    std::function<Bytes(const Bytes&)> answer;
};

TEST(MessageForms, PackingMovesTopBitsIntoGroupHeaders)
{
    // Position 5 heads the bytes 6 to 9 and position 10 the bytes 11 to 14. 0xE8 and 0xA0 are the
    // first and third of their group, so header 5 gets 0x01 | 0x04 = 0x05 and they become 0x68 and
    // 0x20. In the second group the fourth byte, 0x80, adds 0x08 to the 0x20 already in the
    // header, giving 0x28: a long message's header keeps its upper bits.
    TxBuffer tx{};
    tx[5] = 0x00;
    tx[6] = 0xE8;
    tx[7] = 0x30;
    tx[8] = 0xA0;
    tx[9] = 0x00;
    tx[10] = 0x20;
    tx[14] = 0x80;
    pack_long_message(tx);
    EXPECT_EQ(tx[5], 0x05);
    EXPECT_EQ((std::vector<int>{tx[6], tx[7], tx[8], tx[9]}), (std::vector<int>{0x68, 0x30, 0x20, 0x00}));
    EXPECT_EQ(tx[10], 0x28);
    EXPECT_EQ(tx[14], 0x00);
}

TEST(MessageForms, UnpackingRestoresTopBits)
{
    RxSlot m{};
    // Only the low four bits of a header are top bits. 0x7F therefore sets all four bytes of its
    // group to 0x80, and 0x70 sets none.
    m[5] = 0x7F;
    m[10] = 0x70;
    unpack_long_message(m);
    for (int i = 6; i <= 9; ++i)
        EXPECT_EQ(m[static_cast<std::size_t>(i)], 0x80);
    for (int i = 11; i <= 14; ++i)
        EXPECT_EQ(m[static_cast<std::size_t>(i)], 0x00);
}

TEST(MessageForms, ShortMessageRoundTrip)
{
    TxBuffer tx{};
    // A short message has one header, at 6, for the seven bytes 7 to 13. The first and the last
    // byte have their top bit set, so the header becomes 0x01 | 0x40 = 0x41.
    const int data[7] = {0x81, 0, 0, 0, 0, 0, 0xFF};
    for (int i = 0; i < 7; ++i)
        tx[static_cast<std::size_t>(7 + i)] = data[i];
    // Merging would give 0x55 | 0x41 = 0x55, so the expected 0x41 tells the two apart.
    tx[6] = 0x55; // replaced, not merged
    pack_short_message(tx);
    EXPECT_EQ(tx[6], 0x41);
    EXPECT_EQ(tx[7], 0x01);
    EXPECT_EQ(tx[13], 0x7F);
    RxSlot m{};
    for (int i = 0; i < 15; ++i)
        m[static_cast<std::size_t>(i)] = tx[static_cast<std::size_t>(i)];
    unpack_short_message(m);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(m[static_cast<std::size_t>(7 + i)], data[i]);
}

// Buffer bytes counting up from `first`.
std::array<std::uint8_t, 20> countingChunk(int first)
{
    std::array<std::uint8_t, 20> chunk{};
    // Twenty bytes, so a chunk from 40 ends with 59 and one from 60 would end with 79. The cast
    // wraps values past 255.
    for (int k = 0; k < 20; ++k)
        chunk[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(first + k);
    return chunk;
}
constexpr std::array<std::uint8_t, 20> kZeroChunk{};

struct PlacedBytesCase {
    const char* name;
    std::function<void(Context&)> command;
    std::vector<std::pair<int, int>> expected; // position, byte as written
};

class PlacedBytes : public CommandSet, public ::testing::WithParamInterface<PlacedBytesCase> {};

TEST_P(PlacedBytes, MatchTheRequestLayout)
{
    // A request with 0x20 at position 10, as read_spibuf writes it, gets no reply and the command
    // fails. That does not matter here: only the first message written is compared, and the result
    // is not looked at.
    answer = [](const Bytes& request) { return request[10] == 0x20 ? Bytes{} : ack(127); };
    GetParam().command(ctx);
    runFor(0.02); // a request that awaits nothing returns before its echo
    ASSERT_FALSE(port.writes.empty());
    const Bytes written = port.writes.at(0).second;
    // Thirty bytes and the checksum. The five bytes compared next are the same for each request of
    // the table.
    ASSERT_EQ(written.size(), 31u);
    EXPECT_EQ((std::vector<int>{written[0], written[1], written[2], written[3], written[4]}),
              (std::vector<int>{0xED, 0x1F, 0x08, 0x66, 0x33}));
    for (const auto& [position, value] : GetParam().expected)
        EXPECT_EQ(written[static_cast<std::size_t>(position)], value) << "position " << position;
}

// Flash addresses go out high byte first at 7 to 9: 0x30A000 gives 0x30, 0xA0, 0x00, and the top
// bit of 0xA0 moves to header 5. read_spibuf and the transferring write put their first argument
// into the upper bits of headers 15, 20 and 25, one octal digit each: 20 is 024, so 0x00, 0x20,
// 0x40; 127 is 177, so 0x10, 0x70, 0x70; 60 is 074. Position 29 holds the chunk's last byte, 40 +
// 19 = 59, unless a transfer is asked for; then it holds the third argument, 68.
INSTANTIATE_TEST_SUITE_P(
    FlashBuffer, PlacedBytes,
    ::testing::Values(
        PlacedBytesCase{"read_flash_to_spibuf",
                        [](Context& c) { c.bootLoader.read_flash_to_spibuf(0x30A000, 32); },
                        {{5, 0x05}, {6, 0x68}, {7, 0x30}, {8, 0x20}, {9, 0x00}, {10, 0x10}, {29, 0x28}}},
        PlacedBytesCase{"read_spibuf_20",
                        [](Context& c) { c.bootLoader.read_spibuf(20); },
                        {{10, 0x20}, {15, 0x00}, {20, 0x20}, {25, 0x40}}},
        PlacedBytesCase{"read_spibuf_127",
                        [](Context& c) { c.bootLoader.read_spibuf(127); },
                        {{15, 0x10}, {20, 0x70}, {25, 0x70}}},
        PlacedBytesCase{"write_to_spibuf_no_transfer",
                        [](Context& c) { c.bootLoader.write_to_spibuf(40, countingChunk(40), 0); },
                        {{10, 0x00}, {29, 59}, {6, 40}}},
        PlacedBytesCase{"write_to_spibuf_transfer",
                        [](Context& c) { c.bootLoader.write_to_spibuf(60, countingChunk(60), 68); },
                        {{10, 0x10}, {29, 68}, {6, 60}, {15, 0x00}, {20, 0x70}, {25, 0x40}}},
        PlacedBytesCase{"move_spibuf_to_buf1",
                        [](Context& c) { c.bootLoader.move_spibuf_to_buf1(0x300200); },
                        {{6, 0x53 & 0x7F}, {5, 0x00}, {7, 0x30}, {8, 0x02}, {9, 0x00}, {29, 4}}},
        PlacedBytesCase{"write_buf1_to_flash_drops_bit_8",
                        [](Context& c) { c.bootLoader.write_buf1_to_flash(0x300300); },
                        {{5, 0x01}, {6, 0x03}, {7, 0x30}, {8, 0x02}, {9, 0x00}, {29, 4}}},
        PlacedBytesCase{"send_pm01",
                        [](Context& c) { c.bootLoader.send_pm01(true); },
                        {{5, 0x70}, {10, 0x30}, {15, 0x10}, {20, 0x50}, {25, 0x60}}},
        PlacedBytesCase{"QueryDeviceInfo",
                        [](Context& c) { c.bootLoader.QueryDeviceInfo(); },
                        {{5, 0x00}, {10, 0x30}, {15, 0}, {20, 0}, {25, 0}}}),
    [](const auto& p) { return std::string(p.param.name); });

struct TimeoutCase {
    // Serves twice: as the test's name and as the prompt expected in the timeout box. It has to
    // match the text the command shows, which for enterUpdateMode() is "enter_boot_loader".
    const char* name;
    std::function<Result(Context&)> command;
};

class TimeoutBoxes : public CommandSet, public ::testing::WithParamInterface<TimeoutCase> {};

// Without retries after a little over two seconds, as it always was; with
// them the request goes out again each time and the box comes after the last.
TEST_P(TimeoutBoxes, NameTheCommandAfterTwoSecondsAnAttempt)
{
    for (const int retries : {0, 2}) {
        SCOPED_TRACE(retries);
        ctx.device.RequestRetries = retries;
        ui.boxes.clear();
        // Each pass is a run of its own: a second failure in a row would take the handheld as gone.
        ctx.bootLoader.beginRun();
        const std::size_t writesBefore = port.writes.size();
        const double start = clock.seconds();
        const Result result = GetParam().command(ctx);
        EXPECT_EQ(result, kFailed);
        EXPECT_GT(clock.seconds() - start, 2.0 * (1 + retries));
        EXPECT_LT(clock.seconds() - start, 2.0 * (1 + retries) + 0.1);
        EXPECT_EQ(port.writes.size() - writesBefore, static_cast<std::size_t>(1 + retries));
        ASSERT_EQ(ui.boxes.size(), 1u);
        const auto& box = ui.boxes.front();
        const std::string name = GetParam().name;
        EXPECT_EQ(box.prompt, name == "enter_boot_loader" ? stationTimeoutPrompt(name) : handheldTimeoutPrompt(name));
        EXPECT_EQ(box.title, "Timeout");
        EXPECT_EQ(box.icon, Icon::Critical);
        EXPECT_EQ(box.buttons, Buttons::Ok);
    }
}

// No case sets `answer`, so each request gets its echo and nothing else. An echo must not be taken
// for an acknowledgement.
INSTANTIATE_TEST_SUITE_P(
    Silent, TimeoutBoxes,
    ::testing::Values(TimeoutCase{"read_flash_to_spibuf",
                                  [](Context& c) { return c.bootLoader.read_flash_to_spibuf(0, 32); }},
                      TimeoutCase{"read_spibuf", [](Context& c) { return c.bootLoader.read_spibuf(0).result; }},
                      TimeoutCase{"write_to_spibuf", [](Context& c) { return c.bootLoader.write_to_spibuf(0, kZeroChunk, 0); }},
                      TimeoutCase{"move_spibuf_to_buf1",
                                  [](Context& c) { return c.bootLoader.move_spibuf_to_buf1(0); }},
                      TimeoutCase{"write_buf1_to_flash",
                                  [](Context& c) { return c.bootLoader.write_buf1_to_flash(0); }},
                      TimeoutCase{"enter_boot_loader", [](Context& c) { return c.station.enterUpdateMode(); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CommandSet, AcknowledgementOtherThan127RunsIntoTheTimeout)
{
    answer = [](const Bytes&) { return ack(0x10); };
    EXPECT_EQ(ctx.bootLoader.write_to_spibuf(0, kZeroChunk, 0), kFailed);
    EXPECT_EQ(ui.countBoxes(handheldTimeoutPrompt("write_to_spibuf")), 1);
}

TEST_F(CommandSet, AnswerPresentAtTheMomentOfTheTimeoutStillCounts)
{
    // The answer arrives at the very moment of the limit: it counts, because
    // the answer is checked before the clock.
    port.onWrite = [this](const Bytes& bytes) {
        port.receive(bytes, 0.002);
        // The delay counts from the moment of writing, so taking off the current time makes the
        // reply due at second 2.0 exactly. Replacing onWrite puts the fixture's `answer` out of
        // use in this test.
        port.receive(ack(127), 2.0 - clock.seconds());
    };
    EXPECT_EQ(ctx.bootLoader.move_spibuf_to_buf1(0x300000), kOk);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CommandSet, ReadSpibufReturnsTheReplysBytes)
{
    answer = [](const Bytes& request) {
        std::vector<int> m(30, 0);
        m[0] = 0xE5;
        m[1] = 0x1F;
        m[5] = 0x0F; // top bits of data 0..3
        // The positions skip the group headers. Data byte 0 is sent as 1 and gets its top bit back
        // from header 5, giving 0x81. Data byte 4 belongs to the next group, whose header is 0,
        // and stays 5. The last one, 20, shows that all five groups are read.
        for (int k = 0; k < 20; ++k)
            m[static_cast<std::size_t>(longDataPosition(k))] = (k + 1) & 0x7F;
        (void)request;
        return withChecksum(m);
    };
    const BytesRead read = ctx.bootLoader.read_spibuf(20);
    EXPECT_EQ(read.result, kOk);
    ASSERT_EQ(read.bytes.size(), 20u);
    EXPECT_EQ(read.bytes[0], 0x81);
    EXPECT_EQ(read.bytes[4], 5);
    EXPECT_EQ(read.bytes[19], 20);
}

TEST_F(CommandSet, Pm01WithoutAnswerGivesUpAfter21AttemptsWithCounter20)
{
    const double start = clock.seconds();
    EXPECT_EQ(ctx.bootLoader.send_pm01(false), kFailed);
    // 21 attempts in 21 seconds: about one second each, where the other commands wait two. The
    // counter starts at 0 and so ends at 20, and giving up shows no box.
    EXPECT_NEAR(clock.seconds() - start, 21.0, 0.5);
    EXPECT_EQ(ui.statuses.size(), 21u);
    EXPECT_EQ(ui.status(), "PM01=20");
    EXPECT_EQ(ui.statuses.front(), "PM01=0");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CommandSet, Pm01NoWaitReturnsAtOnceWithoutStatus)
{
    const double start = clock.seconds();
    EXPECT_EQ(ctx.bootLoader.send_pm01(true), kOk);
    // Not even virtual time has passed: the request is written, but its echo is still on the way
    // when the call returns.
    EXPECT_EQ(clock.seconds(), start);
    EXPECT_TRUE(ui.statuses.empty());
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(lastWritten().size(), 31u);
}

TEST_F(CommandSet, Pm01AcknowledgedOnThirdAttempt)
{
    int requests = 0;
    // Silent for the first two requests. A status is shown for an attempt that went unanswered, so
    // success on the third leaves only the counters 0 and 1.
    answer = [&](const Bytes&) { return ++requests == 3 ? ack(127) : Bytes{}; };
    EXPECT_EQ(ctx.bootLoader.send_pm01(false), kOk);
    EXPECT_EQ(ui.statuses, (std::vector<std::string>{"PM01=0", "PM01=1"}));
}

TEST_F(CommandSet, RestartCarriesTheConfirmationAndExpectsNothing)
{
    ctx.device.RestartConfirmation = {0x11, 0x22, 0x33};
    ctx.bootLoader.restart_handheld();
    // The command does not wait, so time is moved on here to let the echo arrive.
    runFor(0.02);
    const Bytes written = lastWritten();
    ASSERT_EQ(written.size(), 31u);
    EXPECT_EQ((std::vector<int>{written[5], written[10], written[15], written[20], written[25]}),
              (std::vector<int>{0x50, 0x40, 0x20, 0x30, 0x60}));
    // The three confirmation bytes follow the first data byte of the group headed by position 20.
    // They are below 0x80, so that header stays 0x30.
    EXPECT_EQ((std::vector<int>{written[22], written[23], written[24]}), (std::vector<int>{0x11, 0x22, 0x33}));
}

TEST_F(CommandSet, QueryDeviceInfoWithoutHandheldFailsSilently)
{
    EXPECT_EQ(ctx.bootLoader.QueryDeviceInfo().result, kFailed);
    EXPECT_TRUE(ui.boxes.empty());
}

// --- command station ---

TEST_F(CommandSet, StationVersionQueryIsAShortMessageWithChecksum08)
{
    long long version = 0;
    // The device is silent, so the query fails, and it does so without a box.
    EXPECT_EQ(ctx.station.query_station_version(version), kFailed);
    EXPECT_TRUE(ui.boxes.empty());
    const Bytes written = port.writes.at(0).second;
    ASSERT_EQ(written.size(), 15u);
    // In LocoNet all bytes of a message combine by exclusive or to 0xFF, so the fourteen bytes
    // before this checksum must combine to 0xF7.
    EXPECT_EQ(written[14], 0x08);
}

TEST_F(CommandSet, StationValuesAndTexts)
{
    ctx.station.send_station_values(10, 50);
    Bytes w = lastWritten();
    EXPECT_EQ((std::vector<int>{w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[15], w[20], w[25]}),
              (std::vector<int>{0x51, 0x4B, 0x70, 10, 0, 50, 50, 0x70, 0x30, 0x10, 0x10}));

    // 25 letters for 20 places: the text is cut after 'T', the twentieth, which lands on the last
    // data position, 29.
    ctx.station.show_station_text("ABCDEFGHIJKLMNOPQRSTUVWXY");
    w = lastWritten();
    EXPECT_EQ(w[29], 'T');
    EXPECT_EQ(w[25], 0x30);

    // "ä" goes out as the single byte 0xE4, its Latin-1 code, although it takes two bytes in
    // UTF-8. It is data byte 1, so its top bit becomes 0x02 in header 5. The places behind it must
    // be zero, or the longer text sent before would show through.
    ctx.station.show_station_text("Hä");
    w = lastWritten();
    EXPECT_EQ(w[6], 'H');
    EXPECT_EQ(w[7], 0xE4 & 0x7F);
    EXPECT_EQ(w[5], 0x70 | 0x02);
    for (int k = 2; k < 20; ++k)
        EXPECT_EQ(w[static_cast<std::size_t>(longDataPosition(k))], 0) << k;
}

// Builds the station's confirmation around the key: bytes 0 to 2 go to positions 7 to 9, 3 to 6 to
// positions 16 to 19, and 7 to 10 to positions 21 to 24. They are placed as they are, with no top
// bit moved to a header, so a key byte must be below 0x80 to be read back unchanged.
Bytes stationConfirmation(const std::array<std::uint8_t, 11>& key)
{
    std::vector<int> m(30, 0);
    // Pairs of position and value; positions not named here or filled from the key stay 0.
    const int fixed[][2] = {{0, 0xE5}, {1, 0x1F}, {2, 0x01}, {3, 0x50}, {4, 0x43}, {5, 0x70}, {10, 0x70}, {15, 0x30}, {20, 0x70}};
    for (const auto& [position, value] : fixed)
        m[static_cast<std::size_t>(position)] = value;
    for (int i = 0; i < 3; ++i)
        m[static_cast<std::size_t>(7 + i)] = key[static_cast<std::size_t>(i)];
    for (int i = 0; i < 4; ++i)
        m[static_cast<std::size_t>(16 + i)] = key[static_cast<std::size_t>(3 + i)];
    for (int i = 0; i < 4; ++i)
        m[static_cast<std::size_t>(21 + i)] = key[static_cast<std::size_t>(7 + i)];
    return LinkFixture::withChecksum(m);
}

TEST_F(CommandSet, EnterBootLoaderWithAckOneAlone)
{
    // 0x70 at position 20 marks the request to enter. Code 1 accepts it with no confirmation to
    // follow, and the 6 given to other requests ends up as BootLoaderVersion.
    answer = [](const Bytes& request) { return request[20] == 0x70 ? ack(1) : ack(6); };
    EXPECT_EQ(ctx.station.enterUpdateMode(), kOk);
    EXPECT_TRUE(ctx.station.inUpdateMode());
    EXPECT_EQ(ctx.station.BootLoaderVersion, 6);
}

TEST_F(CommandSet, EnterBootLoaderWith127NeedsTheConfirmation)
{
    bool confirm = false;
    answer = [&](const Bytes& request) {
        if (request[20] != 0x70)
            return ack(9);
        Bytes reply = ack(127);
        if (confirm) {
            const Bytes c = stationConfirmation(ctx.device.StationEntryKey);
            reply.insert(reply.end(), c.begin(), c.end());
        }
        return reply;
    };
    EXPECT_EQ(ctx.station.enterUpdateMode(), kFailed);
    EXPECT_EQ(ui.countBoxes(stationTimeoutPrompt("enter_boot_loader")), 1);
    EXPECT_FALSE(ctx.station.inUpdateMode());
    // A station that did not confirm is not switched back.
    const std::size_t writesBefore = port.writes.size();
    EXPECT_EQ(ctx.station.leaveUpdateMode(), kOk);
    EXPECT_EQ(port.writes.size(), writesBefore);

    confirm = true;
    EXPECT_EQ(ctx.station.enterUpdateMode(), kOk);
    EXPECT_EQ(ctx.station.BootLoaderVersion, 9);

    // Leaving sends the boot-loader version back in data byte 0.
    answer = [](const Bytes&) { return ack(127); };
    EXPECT_EQ(ctx.station.leaveUpdateMode(), kOk);
    const Bytes w = lastWritten();
    EXPECT_EQ(w[6], 9);
    EXPECT_EQ(w[20], 0x00); // group code 4 = 0: leave
    EXPECT_EQ(w[7], ctx.device.StationEntryKey[0]);
}

TEST_F(CommandSet, AnUnansweredLeaveNamesItselfAndTheStationCountsAsBack)
{
    answer = [](const Bytes& request) { return request[20] == 0x70 ? ack(1) : ack(6); };
    ASSERT_EQ(ctx.station.enterUpdateMode(), kOk);

    answer = [](const Bytes&) { return Bytes{}; };
    EXPECT_EQ(ctx.station.leaveUpdateMode(), kFailed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, stationTimeoutPrompt("leave_boot_loader"));
    EXPECT_EQ(ui.boxes[0].title, "Timeout");
    EXPECT_FALSE(ctx.station.inUpdateMode());
    // Switched back once: a second leave (the program's end after the run's) sends nothing.
    const std::size_t writesBefore = port.writes.size();
    EXPECT_EQ(ctx.station.leaveUpdateMode(), kOk);
    EXPECT_EQ(port.writes.size(), writesBefore);
}

} // namespace
} // namespace korvo::test
