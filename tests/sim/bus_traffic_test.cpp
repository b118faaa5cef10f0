// Other devices' traffic on the simulated bus and the combined faults: what
// each mix puts on the bus, at what rate, who sees and answers it; the
// message bytes are checked here by their LocoNet forms, not by the
// generator's own code.
#include "sim_fixture.h"
#include "wire_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace korvo::test {
namespace {

using sim::ForeignKind;
using sim::TrafficMix;

// XORs the bytes into 0xFF, so that a message together with its checksum XORs to 0xFF. For B4 6D
// 7F the steps give 4B, 26 and 59, and 59 is the last byte of kAccepted below.
Bytes checksummed(Bytes bytes)
{
    std::uint8_t sum = 0xFF;
    for (auto b : bytes)
        sum ^= b;
    bytes.push_back(sum);
    return bytes;
}

// Starts from 0 because the checksum byte is part of the sum here: B4, 6D, 7F and 59 give B4, D9,
// A6 and FF. An empty message gives 0 and fails.
bool checksumOk(const Bytes& m)
{
    std::uint8_t sum = 0;
    for (auto b : m)
        sum ^= b;
    return sum == 0xFF;
}

// Pm01 and the version request of the boot loader, and the station's
// update-mode requests (header 08 51 4B, group codes 7, 7, 3, code 4, code 5).
Bytes longRequest(std::array<std::uint8_t, 3> header, const std::array<int, 5>& codes,
                  const std::array<std::uint8_t, 20>& data = {})
{
    // The second byte is the length of the whole message: 5 bytes up to here, five groups of 5 and
    // the checksum make 31, which is 0x1F.
    Bytes m{0xED, 0x1F, header[0], header[1], header[2]};
    for (std::size_t g = 0; g < 5; ++g) {
        // Each group opens with its code in the high nibble, so 7 becomes 0x70. A code above 7
        // would set bit 7, which LocoNet keeps for the opcode.
        m.push_back(static_cast<std::uint8_t>(codes[g] << 4));
        for (std::size_t j = 0; j < 4; ++j)
            m.push_back(data[4 * g + j]);
    }
    return checksummed(m);
}
const Bytes kPm01 = longRequest({0x08, 0x66, 0x33}, {7, 3, 1, 5, 6});
const Bytes kVersionRequest = longRequest({0x08, 0x66, 0x33}, {0, 3, 0, 0, 0});
const Bytes kAccepted = {0xB4, 0x6D, 0x7F, 0x59};

// The key goes out in two pieces: its first 3 bytes to data 1..3, the other 8 to data 8..15. In
// longRequest that is the first group and the third and fourth. The remaining positions stay 0,
// and without the first part so do 1..3.
std::array<std::uint8_t, 20> keyData(bool withFirstPart)
{
    const std::array<std::uint8_t, 11> key{0x4B, 0x4F, 0x52, 0x56, 0x4F, 0x32, 0x55, 0x50, 0x44, 0x41, 0x54};
    std::array<std::uint8_t, 20> data{};
    if (withFirstPart)
        std::copy(key.begin(), key.begin() + 3, data.begin() + 1);
    std::copy(key.begin() + 3, key.end(), data.begin() + 8);
    return data;
}
const Bytes kEnterUpdateMode = longRequest({0x08, 0x51, 0x4B}, {7, 7, 3, 7, 0}, keyData(true));
const Bytes kBootLoaderVersion = longRequest({0x08, 0x51, 0x4B}, {7, 7, 3, 4, 0}, keyData(false));

// One message as the PC side got it, with the virtual time of its arrival; echo marks the PC's own
// message coming back from the bus.
struct Received {
    double time;
    Bytes bytes;
    bool echo;
};

// The simulator on LocoNet timing and virtual time, the PC side a recorder.
class BusBench {
public:
    // The timing in the given config is overwritten, since the rates and answer times checked
    // below are worked out from LocoNet byte times.
    explicit BusBench(sim::SimulatorConfig config) : sim(scheduler, withLocoNetTiming(std::move(config)))
    {
        // The callback keeps the address of this bench, so a bench has to stay where it was built
        // for as long as its simulator runs.
        sim.setPcOutput([this](const Bytes& bytes, bool echo) { received.push_back({clock.seconds(), bytes, echo}); });
    }

    static sim::SimulatorConfig withLocoNetTiming(sim::SimulatorConfig config)
    {
        config.timing = sim::TimingModel::loconet();
        return config;
    }

    void runFor(double seconds)
    {
        // The end of the span is itself an event that sets the flag, and the pump is run until
        // that event has come. The reference to the local flag stays valid because the loop cannot
        // end before then.
        bool reached = false;
        pump.schedule(clock.seconds() + seconds, [&reached] { reached = true; });
        while (!reached)
            pump.runPending();
    }
    // The span starts when the message is handed over and includes its time on the bus, so
    // consecutive sends of 1 s place their messages exactly 1 s apart.
    void send(const Bytes& message, double seconds)
    {
        sim.fromPc(message);
        runFor(seconds);
    }
    std::vector<Received> notEchoes() const
    {
        std::vector<Received> out;
        std::copy_if(received.begin(), received.end(), std::back_inserter(out), [](const Received& r) { return !r.echo; });
        return out;
    }

    // The order of declaration matters: the pump is built on the clock, the scheduler on the pump
    // and the simulator on the scheduler, and they are destroyed in reverse.
    VirtualClock clock;
    VirtualEventPump pump{clock};
    PumpScheduler scheduler{pump};
    sim::Simulator sim;
    std::vector<Received> received;
};

// The seed is fixed unless a test gives another, so a failure in the random traffic comes back on
// the next run.
sim::SimulatorConfig withTraffic(double rate, TrafficMix mix, unsigned seed = 1)
{
    sim::SimulatorConfig config;
    config.traffic = {rate, mix, seed};
    return config;
}

// What a message on the bus is, from its bytes alone.
std::string formOf(const Bytes& m)
{
    // Bytes 2 to 4 hold the header in the long forms; the size test comes first so that short
    // messages are not read past their end. A foreign message with one of these headers could be
    // mistaken for part of an update, so it gets a form name of its own that no mix allows.
    const bool ourHeader = m.size() >= 5 && ((m[2] == 0x08 && ((m[3] == 0x66 && m[4] == 0x33) ||
                                                                 (m[3] == 0x33 && m[4] == 0x66) ||
                                                                 (m[3] == 0x51 && m[4] == 0x4B))) ||
                                             (m[2] == 0x01 && m[3] == 0x50 && (m[4] == 0x42 || m[4] == 0x43)) ||
                                             (m[2] == 0x01 && m[3] == 0x51 && m[4] == 0x42));
    // Needs at least one byte. The "bad" names and "unknown" are in no expected set, so a wrong
    // length or second byte fails the test under a name that tells which opcode it was.
    switch (m[0]) {
    case 0xA0: return m.size() == 4 ? "A0" : "bad A0";
    case 0xA1: return m.size() == 4 ? "A1" : "bad A1";
    case 0xA2: return m.size() == 4 ? "A2" : "bad A2";
    case 0xB2: return m.size() == 4 ? "B2" : "bad B2";
    case 0xB0: return m.size() == 4 ? "B0" : "bad B0";
    case 0xBB: return m.size() == 4 ? "BB" : "bad BB";
    case 0xBF: return m.size() == 4 ? "BF" : "bad BF";
    // A LocoNet long acknowledgement names the opcode it answers with bit 7 cleared: 0xED becomes
    // 0x6D. Only the immediate packets of the mixes are answered in this way, with 0x7F.
    case 0xB4: return m.size() == 4 && m[1] == 0x6D && m[2] == 0x7F ? "B4 6D 7F" : "bad B4";
    case 0xE7: return m.size() == 14 && m[1] == 0x0E ? "E7" : "bad E7";
    case 0xED: return m.size() == 11 && m[1] == 0x0B && m[2] == 0x7F ? "ED 0B 7F" : "bad ED";
    case 0xE5:
        if (m.size() == 16 && m[1] == 0x10)
            return "E5 10";
        // Command 9 in this form is how the station gives its version, so another device's
        // transfer must carry neither that command nor one of the headers above.
        if (m.size() == 15 && m[1] == 0x0F)
            return ourHeader || m[5] == 9 ? "E5 0F like the station's version answer" : "E5 0F";
        if (m.size() == 31 && m[1] == 0x1F)
            return ourHeader ? "E5 1F with our header" : "E5 1F";
        return "bad E5";
    default: return "unknown";
    }
}

struct MixCase {
    TrafficMix mix;
    std::set<std::string> forms;   // every one of them comes, and nothing else
};

// E7 belongs here although no device sends it unasked: it is the slot with which the station
// answers each BB.
const std::set<std::string> kPlain{"A0", "A1", "A2", "B2", "B0", "BB", "E7"};

std::set<std::string> plainAnd(std::initializer_list<std::string> more)
{
    std::set<std::string> forms = kPlain;
    forms.insert(more.begin(), more.end());
    return forms;
}

TEST(BusTraffic, EachMixCarriesItsKindsAloneWholeWithValidChecksums)
{
    // Imm brings in two forms, the packet and its acknowledgement. Select needs only BF, because
    // the slot that answers it is already among the plain forms.
    const MixCase cases[] = {
        {TrafficMix::Plain, kPlain},
        {TrafficMix::Imm, plainAnd({"ED 0B 7F", "B4 6D 7F"})},
        {TrafficMix::Peer, plainAnd({"E5 10", "E5 0F", "E5 1F"})},
        {TrafficMix::Select, plainAnd({"BF"})},
        {TrafficMix::Layout, plainAnd({"ED 0B 7F", "B4 6D 7F", "E5 10", "E5 0F", "E5 1F", "BF"})},
    };
    for (const auto& c : cases) {
        BusBench bench(withTraffic(60, c.mix));
        bench.runFor(120);
        // What is on the bus or owed an answer then still comes.
        bench.sim.setTraffic({});
        // The totals compared below add up only on a settled bus, with no request still waiting
        // for its answer.
        bench.runFor(1);
        std::set<std::string> seen;
        for (const auto& r : bench.received) {
            ASSERT_FALSE(r.echo);
            ASSERT_TRUE(checksumOk(r.bytes)) << trafficMixName(c.mix) << ": " << sim::hexText(r.bytes);
            const std::string form = formOf(r.bytes);
            EXPECT_TRUE(c.forms.count(form)) << trafficMixName(c.mix) << ": " << form << " " << sim::hexText(r.bytes);
            seen.insert(form);
            if (form == "BF") {
                // The address is split into two 7-bit halves, high half first: 00 03 is 3, 01 00
                // is 128.
                EXPECT_NE((r.bytes[1] << 7) | r.bytes[2], 3) << "the handheld's own loco";
            }
        }
        // The loop above rejects forms that do not belong to the mix; this comparison also fails
        // when one that belongs to it never came.
        EXPECT_EQ(seen, c.forms) << trafficMixName(c.mix);
        // Slot reads and loco requests get the slot, immediate packets the acknowledgement.
        EXPECT_EQ(bench.sim.foreignAnswers(), bench.sim.foreignCount(ForeignKind::SlotRead) +
                                                  bench.sim.foreignCount(ForeignKind::LocoRequest) +
                                                  bench.sim.foreignCount(ForeignKind::ImmediatePacket));
        // Nothing was sent from the PC, so what it received must be foreign messages and the
        // answers to them, without loss or surplus.
        EXPECT_EQ(static_cast<int>(bench.received.size()), bench.sim.foreignMessages() + bench.sim.foreignAnswers());
        EXPECT_TRUE(bench.sim.violations().empty());
    }
}

TEST(BusTraffic, TheRateIsKeptOverBusTimeAndItsShareCounted)
{
    struct RateCase {
        double rate;
        TrafficMix mix;
    };
    for (const RateCase c : {RateCase{5, TrafficMix::Plain}, RateCase{20, TrafficMix::Layout},
                             RateCase{60, TrafficMix::Peer}, RateCase{60, TrafficMix::Layout}}) {
        BusBench bench(withTraffic(c.rate, c.mix));
        const double seconds = 400;
        bench.runFor(seconds);
        const double expected = c.rate * seconds;
        // At 5 per second this expects 2000 messages, give or take 100; at 60 per second 24000,
        // give or take 1200. Answers are not counted in the rate.
        EXPECT_NEAR(bench.sim.foreignMessages(), expected, 0.05 * expected) << c.rate << " " << trafficMixName(c.mix);
        // The first and the second half carry about as many: the rate holds over time.
        const auto firstHalf = std::count_if(bench.received.begin(), bench.received.end(),
                                             [&](const Received& r) { return r.time < seconds / 2; });
        // Answers are included here on both sides. Of 2000 received messages, 1000 would be due in
        // the first half and 880 to 1120 are accepted.
        EXPECT_NEAR(static_cast<double>(firstHalf), bench.received.size() / 2.0, 0.06 * bench.received.size());
        // Bus time: each message's bytes at 0.6 ms and a gap of 1.2 ms.
        double busSeconds = 0;
        // A 4-byte message takes 2.4 + 1.2 = 3.6 ms, one of 31 bytes 18.6 + 1.2 = 19.8 ms.
        for (const auto& r : bench.received)
            busSeconds += r.bytes.size() * 0.0006 + 0.0012;
        const double pending = bench.sim.foreignWireSeconds() - busSeconds;  // on the bus at the end
        // The simulator may already have counted a message that has not reached the PC, but never
        // the reverse; the tiny negative bound only absorbs rounding. The upper bound of 0.1 s
        // leaves room for five messages of 31 bytes.
        EXPECT_GE(pending, -1e-9);
        EXPECT_LT(pending, 0.1);
        // With no message from the PC, all of the bus time is foreign.
        EXPECT_NEAR(bench.sim.foreignWireSeconds(), bench.sim.wireSeconds(), 1e-9);
    }
}

TEST(BusTraffic, TheSameSeedGivesTheSameTraffic)
{
    BusBench a(withTraffic(20, TrafficMix::Layout, 7));
    BusBench b(withTraffic(20, TrafficMix::Layout, 7));
    BusBench other(withTraffic(20, TrafficMix::Layout, 8));
    for (auto* bench : {&a, &b, &other})
        bench->runFor(30);
    // The sizes have to agree before the loop may index both lists with the same number.
    ASSERT_EQ(a.received.size(), b.received.size());
    for (std::size_t i = 0; i < a.received.size(); ++i) {
        EXPECT_EQ(a.received[i].bytes, b.received[i].bytes) << i;
        // Exact equality of the times is intended: equal seeds must lead to the same arithmetic,
        // not just to similar spacing.
        EXPECT_EQ(a.received[i].time, b.received[i].time) << i;
    }
    // Compares the bytes without the times, so another seed has to change what is sent and not
    // merely when.
    const auto bytesOf = [](const BusBench& bench) {
        std::vector<Bytes> out;
        for (const auto& r : bench.received)
            out.push_back(r.bytes);
        return out;
    };
    EXPECT_NE(bytesOf(a), bytesOf(other));
    // A rate of 0 stops it.
    a.sim.setTraffic({});
    const std::size_t before = a.received.size();
    a.runFor(30);
    EXPECT_LE(a.received.size(), before + 3);   // what was on the bus or owed an answer
}

TEST(BusTraffic, TheHandheldNeverSeesForeignMessages)
{
    sim::SimulatorConfig config = withTraffic(60, TrafficMix::Layout);
    config.handheld.restartDelaySeconds = 3;
    BusBench bench(config);
    bench.runFor(60);
    // The zeros below mean something only if plenty of foreign requests were on the bus.
    EXPECT_GT(bench.sim.foreignCount(ForeignKind::LocoRequest), 100);
    EXPECT_GT(bench.sim.foreignCount(ForeignKind::ImmediatePacket), 100);
    EXPECT_EQ(bench.sim.handheld().messagesReceived(), 0);
    EXPECT_EQ(bench.sim.totalRequests(), 0);
    EXPECT_TRUE(bench.sim.violations().empty());
    // Our request reaches it among them.
    bench.send(kPm01, 0.5);
    // The traffic is still running, so a count of exactly 1 shows that our message alone got
    // through to the handheld.
    EXPECT_EQ(bench.sim.handheld().messagesReceived(), 1);
    EXPECT_EQ(bench.sim.requestCount(sim::RequestKind::Pm01), 1);
    EXPECT_TRUE(bench.sim.violations().empty());
}

TEST(BusTraffic, TheStationAnswersForeignImmediatePacketsInArrivalOrderWithOurs)
{
    BusBench bench(withTraffic(60, TrafficMix::Layout, 3));
    // Update mode has to be entered first: the version requests that follow are then acknowledged
    // with 0x05, which sets our answers apart from the 0x7F of a foreign packet.
    bench.send(kEnterUpdateMode, 0.2);
    for (int i = 0; i < 200; ++i)
        bench.send(kBootLoaderVersion, 0.1);
    bench.sim.setTraffic({});
    bench.runFor(1);
    // Everything the station is asked, in the order it was on the bus, and
    // the answers it owes in that order.
    std::vector<Bytes> owed, answered;
    // One walk over the recording fills both lists. Requests of the PC are known by their echo,
    // which marks their place on the bus, and foreign ones by opcode and length.
    for (const auto& r : bench.received) {
        const Bytes& m = r.bytes;
        if (r.echo && m == kEnterUpdateMode) {
            owed.push_back(kAccepted);
            // Only the opcode is noted for answers whose content is not compared here; the
            // matching branches below shorten the received message to its first byte as well.
            owed.push_back({0xE5});   // its confirmation
        } else if (r.echo && m == kBootLoaderVersion) {
            owed.push_back(checksummed({0xB4, 0x6D, 0x05}));
        } else if (!r.echo && m.size() == 11 && m[0] == 0xED) {
            owed.push_back(kAccepted);
        } else if (!r.echo && (m[0] == 0xBB || m[0] == 0xBF)) {
            owed.push_back({0xE7});
        } else if (!r.echo && m[0] == 0xB4) {
            answered.push_back(m);
        } else if (!r.echo && (m[0] == 0xE7 || (m[0] == 0xE5 && m.size() == 31 && m[2] == 0x01 && m[3] == 0x50 && m[4] == 0x43))) {
            // Foreign peer transfers also begin with E5, so the confirmation is picked out by its
            // length and its header 01 50 43.
            answered.push_back({m[0]});
        }
    }
    EXPECT_GT(std::count(owed.begin(), owed.end(), kAccepted), 100);
    // Fails on a missing or extra answer and on two different ones in the wrong order, for
    // instance 0x05 ahead of a 0x7F that was owed first.
    EXPECT_EQ(answered, owed);
    EXPECT_TRUE(bench.sim.violations().empty());
}

// --------------------------------------------------------- combined faults

TEST(CombinedFaults, TwoHoldsAnAnswerTwiceAndALateAnswer)
{
    struct Case {
        const char* name;
        std::function<void(sim::Faults&)> set;
        Bytes third;   // the requests: Pm01 at 0 and 1 s, this one at 2 s
        // When the answers reach the PC, and which (empty: the version reply).
        std::vector<double> answerTimes;
        std::vector<Bytes> answers;
    };
    // In milliseconds, a request takes 18.6 and an acknowledgement 2.4. With the latency of 2 an
    // acknowledged request is answered after 23.0, the 31-byte version reply is complete after
    // 39.2.
    const double request = 31 * 0.0006;
    const double ack = 4 * 0.0006;
    const double answerAfter = request + 0.002 + ack;   // echo, latency, acknowledgement
    const double reply = request + 0.002 + 31 * 0.0006;
    const Case cases[] = {
        {"no fault", [](sim::Faults&) {}, kPm01, {answerAfter, 1 + answerAfter, 2 + answerAfter},
         {kAccepted, kAccepted, kAccepted}},
        {"two holds",
         [](sim::Faults& f) {
             // Messages are counted from 1. The second is not held and the first is answered at
             // 0.523 s, before the second is sent, so neither hold shifts any other answer.
             f.delayPcMessageNth = 1;
             f.delayPcMessageSeconds = 0.5;
             f.secondDelayPcMessageNth = 3;
             f.secondDelayPcMessageSeconds = 0.25;
         },
         kPm01,
         {0.5 + answerAfter, 1 + answerAfter, 2.25 + answerAfter},
         {kAccepted, kAccepted, kAccepted}},
        {"the second answer twice",
         [](sim::Faults& f) { f.duplicateAnswerNth = 2; },
         kPm01,
         {answerAfter, 1 + answerAfter, 1 + answerAfter + 0.0012 + ack, 2 + answerAfter},
         {kAccepted, kAccepted, kAccepted, kAccepted}},
        {"the version reply twice",
         [](sim::Faults& f) { f.duplicateAnswerNth = 3; },
         kVersionRequest,
         {answerAfter, 1 + answerAfter, 2 + reply, 2 + reply + 0.0012 + 31 * 0.0006},
         {kAccepted, kAccepted, {}, {}}},
        {"the second answer 1.5 s late",
         [](sim::Faults& f) {
             // The second answer moves from 1.023 s to 2.523 s and so comes after the third, due
             // at 2.023 s. The bytes are alike, so only the times show the overtaking.
             f.delayAnswerNth = 2;
             f.delayAnswerSeconds = 1.5;
         },
         kPm01,
         {answerAfter, 2 + answerAfter, 2.5 + answerAfter},
         {kAccepted, kAccepted, kAccepted}},
    };
    for (const auto& c : cases) {
        sim::SimulatorConfig config;
        c.set(config.faults);
        BusBench bench(config);
        bench.send(kPm01, 1);
        bench.send(kPm01, 1);
        // Two seconds here, because the late answer arrives more than half a second after this
        // request.
        bench.send(c.third, 2);
        const auto answers = bench.notEchoes();
        ASSERT_EQ(answers.size(), c.answerTimes.size()) << c.name;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_NEAR(answers[i].time, c.answerTimes[i], 1e-9) << c.name << ", answer " << i;
            // An empty entry stands for the version reply, of which only the first five bytes are
            // compared. Its header has 33 66 where the request has 66 33.
            if (!c.answers[i].empty())
                EXPECT_EQ(answers[i].bytes, c.answers[i]) << c.name << ", answer " << i;
            else
                EXPECT_EQ(Bytes(answers[i].bytes.begin(), answers[i].bytes.begin() + 5),
                          (Bytes{0xE5, 0x1F, 0x08, 0x33, 0x66})) << c.name << ", answer " << i;
        }
        // Held messages and repeated answers must not be counted as further requests.
        EXPECT_EQ(bench.sim.totalRequests(), 3) << c.name;
        EXPECT_TRUE(bench.sim.violations().empty()) << c.name;
    }
}

} // namespace
} // namespace korvo::test
