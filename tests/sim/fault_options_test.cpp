/*
 * Checks how command-line fault and traffic options end up in a SimulatorConfig. Table rows pass
 * through applyFaultOption into a newly built config, and the tests then read back the fields that
 * should have changed, or demand a refusal with an error text. faultOptionKind is tested
 * alongside, since it tells whether an option is known and whether it takes a value. The help text
 * is searched as well, so a tabled option that --help leaves out fails the run. Rows share no
 * state, so their order does not matter.
 */
#include "fault_options.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvo::sim {
namespace {

struct FaultOptionCase {
    const char* option;
    const char* value;
    // A predicate instead of an expected value, because the options set fields of different types
    // and some rows must look at several fields at once.
    std::function<bool(const Faults&)> applied;
};

TEST(SimFaultOptions, EachSwitchSetsItsFault)
{
    const FaultOptionCase cases[] = {
        {"--drop-echo", "7", [](const Faults& f) { return f.dropEchoNth == 7; }},
        {"--drop-echoes", "", [](const Faults& f) { return f.dropEchoes; }},
        {"--corrupt-message", "12", [](const Faults& f) { return f.corruptBusByteNth == 12; }},
        {"--silent-handheld-from", "30.5", [](const Faults& f) { return f.silentHandheldFromSeconds == 30.5; }},
        {"--silent-station-from", "0", [](const Faults& f) { return f.silentStationFromSeconds == 0.0; }},
        {"--ignore", "ReadSpi:4",
         [](const Faults& f) {
             // The value reads kind, then which request of that kind. Without a third part the
             // count must come out as 1, so ReadSpi:4 drops the fourth ReadSpi request and no
             // later one.
             return f.ignoreRequestKind == static_cast<int>(RequestKind::ReadSpi) && f.ignoreNth == 4 &&
                    f.ignoreCount == 1;
         }},
        {"--ignore", "ProgramBuffer1:2:3",
         [](const Faults& f) {
             return f.ignoreRequestKind == static_cast<int>(RequestKind::ProgramBuffer1) && f.ignoreNth == 2 &&
                    f.ignoreCount == 3;
         }},
        {"--ignore", "any:100", [](const Faults& f) { return f.ignoreRequestNth == 100 && f.ignoreRequestKind == -1; }},
        {"--corrupt-read-back", "300200:5",
         [](const Faults& f) { return f.corruptReadBackPage == 0x300200 && f.corruptReadBacks == 5; }},
        {"--corrupt-read-back", "any:1",
         [](const Faults& f) { return f.corruptReadBackPage == -1 && f.corruptReadBacks == 1; }},
        {"--silent-handheld-at", "ReadFlashToSpi:3",
         [](const Faults& f) {
             // Kinds are stored as int rather than as RequestKind, which leaves -1 free to mean
             // that no single kind was chosen, as the any:100 row expects.
             return f.silentHandheldAtKind == static_cast<int>(RequestKind::ReadFlashToSpi) &&
                    f.silentHandheldAtNth == 3;
         }},
        {"--store-wrong", "120045",
         [](const Faults& f) { return f.storeWrongAddress == 0x120045 && f.storeWrongCount == 1; }},
        {"--store-wrong", "f8000:3",
         [](const Faults& f) { return f.storeWrongAddress == 0xF8000 && f.storeWrongCount == 3; }},
        {"--store-wrong", "3F0808:always",
         [](const Faults& f) { return f.storeWrongAddress == 0x3F0808 && f.storeWrongCount == -1; }},
        {"--never-announce", "", [](const Faults& f) { return f.neverAnnounce; }},
        {"--no-compare", "", [](const Faults& f) { return f.chipWithoutCompare && !f.compareAlwaysEqual; }},
        {"--compare-always-equal", "", [](const Faults& f) { return f.compareAlwaysEqual && !f.chipWithoutCompare; }},
        {"--lose-copy", "3", [](const Faults& f) { return f.loseCopyNth == 3; }},
        {"--ignore", "ComparePage:2",
         [](const Faults& f) { return f.ignoreRequestKind == static_cast<int>(RequestKind::ComparePage); }},
        {"--announce-loco", "17", [](const Faults& f) { return f.announceLocoAddress == 17; }},
        {"--announce-delay", "80", [](const Faults& f) { return f.extraAnnounceDelaySeconds == 80.0; }},
        {"--unplug-at", "12", [](const Faults& f) { return f.unplugAtSeconds == 12.0; }},
        {"--lose-one-in", "10000", [](const Faults& f) { return f.loseOneIn == 10000 && f.lossSeed == 1u; }},
        {"--lose-one-in", "10000:42", [](const Faults& f) { return f.loseOneIn == 10000 && f.lossSeed == 42u; }},
        {"--delay-message", "12:0.5",
         [](const Faults& f) { return f.delayPcMessageNth == 12 && f.delayPcMessageSeconds == 0.5; }},
        {"--delay-second-message", "40:1.95",
         [](const Faults& f) { return f.secondDelayPcMessageNth == 40 && f.secondDelayPcMessageSeconds == 1.95; }},
        {"--duplicate-answer", "9", [](const Faults& f) { return f.duplicateAnswerNth == 9; }},
        {"--delay-answer", "30:2.5",
         [](const Faults& f) { return f.delayAnswerNth == 30 && f.delayAnswerSeconds == 2.5; }},
    };
    // The config is rebuilt for each row, so a fault left over from an earlier option cannot
    // satisfy a later predicate.
    for (const auto& c : cases) {
        SimulatorConfig config;
        std::string error;
        const FaultOption kind = faultOptionKind(c.option);
        ASSERT_NE(kind, FaultOption::Unknown) << c.option;
        // The kind must be WithValue exactly for the rows that carry a value text; a plain switch
        // has to report another known kind.
        EXPECT_EQ(kind == FaultOption::WithValue, *c.value != '\0') << c.option;
        ASSERT_TRUE(applyFaultOption(c.option, c.value, config, error)) << c.option << " " << c.value << ": " << error;
        EXPECT_TRUE(c.applied(config.faults)) << c.option << " " << c.value;
        EXPECT_NE(std::string(kFaultOptionsHelp).find(c.option), std::string::npos) << c.option << " not in --help";
    }
}

TEST(SimFaultOptions, MalformedValuesAreRefused)
{
    // Several rows sit just outside a limit. 16384 is 2 to the 14th, one more than two 7-bit bytes
    // can carry as a loco address. 400000 is read as hex, the first address behind the 4 MiB
    // flash. Others break the form: any takes no repeat count after --ignore and is no valid kind
    // for --silent-handheld-at, and --corrupt-read-back needs its count although --store-wrong can
    // do without one.
    const std::pair<const char*, const char*> cases[] = {
        {"--drop-echo", "0"},          {"--drop-echo", "x"},           {"--corrupt-message", "-3"},
        {"--silent-handheld-from", "-1"}, {"--ignore", "ReadSpi"},      {"--ignore", "Frob:1"},
        {"--ignore", "any:1:2"},       {"--corrupt-read-back", "zz:1"}, {"--corrupt-read-back", "300200"},
        {"--announce-loco", "16384"},  {"--unplug-at", "soon"},        {"--lose-one-in", "0"},
        {"--delay-message", "3"},      {"--delay-message", "0:0.5"},   {"--delay-message", "3:-1"},
        {"--silent-handheld-at", "any:3"}, {"--silent-handheld-at", "ReadSpi"},
        {"--lose-copy", "0"},          {"--store-wrong", "400000"},   {"--store-wrong", "120045:0"},  {"--store-wrong", "120045:never"},
        {"--delay-second-message", "4"}, {"--duplicate-answer", "0"},  {"--delay-answer", "3:x"},
        {"--traffic", "fast"},         {"--traffic", "-5"},            {"--traffic", "20:busy"},
        {"--traffic", "20:layout:3"},  {"--traffic-seed", "-1"},
    };
    for (const auto& [option, value] : cases) {
        SimulatorConfig config;
        std::string error;
        EXPECT_FALSE(applyFaultOption(option, value, config, error)) << option << " " << value;
        EXPECT_FALSE(error.empty());
    }
    // An option that belongs to neither faults nor traffic has to be reported as Unknown, not as a
    // known option with a bad value.
    EXPECT_EQ(faultOptionKind("--timing"), FaultOption::Unknown);
}

TEST(SimFaultOptions, TrafficSetsRateMixAndSeed)
{
    struct TrafficCase {
        const char* value;
        double rate;
        TrafficMix mix;
    };
    // A bare rate selects the Plain mix; a name after the colon selects another. The rates, 2.5
    // included, are exact in binary, so EXPECT_EQ on doubles holds here.
    for (const auto& c : {TrafficCase{"20", 20, TrafficMix::Plain}, TrafficCase{"5:imm", 5, TrafficMix::Imm},
                          TrafficCase{"2.5:peer", 2.5, TrafficMix::Peer}, TrafficCase{"60:select", 60, TrafficMix::Select},
                          TrafficCase{"60:layout", 60, TrafficMix::Layout}}) {
        SimulatorConfig config;
        std::string error;
        ASSERT_EQ(faultOptionKind("--traffic"), FaultOption::WithValue);
        ASSERT_TRUE(applyFaultOption("--traffic", c.value, config, error)) << c.value << ": " << error;
        EXPECT_EQ(config.traffic.rate, c.rate) << c.value;
        EXPECT_EQ(config.traffic.mix, c.mix) << c.value;
        EXPECT_EQ(config.traffic.seed, 1u);
        // Generated traffic is separate from the message faults, so setting a rate must leave the
        // delay fault at zero.
        EXPECT_EQ(config.faults.delayPcMessageNth, 0);
        // Applied to the same config on purpose: options accumulate, and the seed replaces the
        // default 1 checked above.
        ASSERT_TRUE(applyFaultOption("--traffic-seed", "42", config, error));
        EXPECT_EQ(config.traffic.seed, 42u);
    }
    for (const char* text : {"--traffic RATE[:MIX]", "plain", "imm", "peer", "select", "layout", "--traffic-seed"})
        EXPECT_NE(std::string(kFaultOptionsHelp).find(text), std::string::npos) << text << " not in --help";
}

} // namespace
} // namespace korvo::sim
