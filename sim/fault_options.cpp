/*
 * Turns the simulator's command-line fault switches into fields of SimulatorConfig and holds their
 * help text. faultOptionKind tells whether a switch takes a value; applyFaultOption parses that
 * value and stores it in config.faults or config.traffic. Values with several parts go through the
 * apply helpers, which split them at colons and check the parts with parseCount, parseInt or
 * parseSeconds. A switch stands in three places that have to agree: the help text, faultOptionKind
 * and applyFaultOption.
 */
#include "fault_options.h"

#include <sstream>
#include <vector>

namespace korvo::sim {

// The KIND words listed here are matched against requestKindName, so a renamed or added request
// kind needs its word changed here by hand.
const char* const kFaultOptionsHelp =
    "faults (times T in seconds from the start of the simulator, counts N from 1):\n"
    "  --drop-echo N                the Nth message of the PC is not echoed\n"
    "  --drop-echoes                no message of the PC is echoed\n"
    "  --corrupt-message N          one bit of the Nth message to the PC is flipped\n"
    "  --silent-handheld-from T     the handheld answers nothing from T on (0: never)\n"
    "  --silent-station-from T      the command station answers nothing from T on (0: never)\n"
    "  --silent-handheld-at KIND:N  the handheld answers nothing from the Nth request of KIND\n"
    "                               on (KIND as for --ignore, without any)\n"
    "  --ignore KIND:N[:COUNT]      the Nth request of KIND (and COUNT-1 after it) is not\n"
    "                               answered; KIND: any, Pm01, VersionRequest, Restart,\n"
    "                               ReadFlashToSpi, ReadSpi, WriteSpi, WriteSpiTransfer,\n"
    "                               PageToBuffer1, ProgramBuffer1, ComparePage, StatusRead,\n"
    "                               StationVersion, StationEnter, StationBootVersion,\n"
    "                               StationLeave, StationDisplay (any: the Nth request of\n"
    "                               all, COUNT 1)\n"
    "  --corrupt-read-back PAGE:N   the next N read-backs of the flash page at hex address\n"
    "                               PAGE (e.g. 300200, or any) return one flipped byte\n"
    "  --store-wrong ADDR[:COUNT]   the flash stores the byte at hex address ADDR with one\n"
    "                               bit flipped when its page is programmed, COUNT times\n"
    "                               (default 1; always: every time)\n"
    "  --no-compare                 the flash chip runs no page compare (0x60) and no status\n"
    "                               read (0xD7): both return 0xFF\n"
    "  --compare-always-equal       the flash chip's compare reports equal whatever it compares\n"
    "  --lose-copy N                the Nth page copy (0x53) is acknowledged but not run\n"
    "  --never-announce             no loco request after a restart\n"
    "  --announce-loco N            the restarted handheld announces loco N\n"
    "  --announce-delay S           the loco request comes S seconds later\n"
    "  --version-after-restart M.N  (handheld above) a wrong version after the restart\n"
    "  --unplug-at T                the interface is pulled out at T: the pseudo-terminal\n"
    "                               closes and nothing reaches either side\n"
    "  --lose-one-in N[:SEED]       each message on the bus is lost with probability 1/N\n"
    "  --delay-message N:S          the Nth message of the PC waits S seconds for a busy bus\n"
    "  --delay-second-message N:S   another one held back so (two holds in one run)\n"
    "  --duplicate-answer N         the answer to the Nth request (of all) goes on the bus twice\n"
    "  --delay-answer N:S           the answer to the Nth request (of all) comes S seconds later\n"
    "other devices on the bus (never seen by the handheld; the station answers them):\n"
    "  --traffic RATE[:MIX]         RATE messages a second on average, MIX one of\n"
    "                               plain   loco speed/direction/sound, sensors, switch\n"
    "                                       requests, slot reads (default)\n"
    "                               imm     plain and DCC immediate packets (ED 0B 7F ...)\n"
    "                               peer    plain and peer transfers (E5 10, E5 0F, rarely E5 1F)\n"
    "                               select  plain and loco requests of other addresses (BF)\n"
    "                               layout  all of them\n"
    "  --traffic-seed N             the seed of the traffic (1): the same seed, the same traffic\n";

namespace {

// std::stoi throws on text without a number and on overflow, which the catch turns into false. It
// also stops quietly at the first foreign character, so the used length is compared: "12x" uses 2
// of 3 characters and is refused. In that case out already holds 12, so callers must look at the
// result before they use out.
bool parseInt(const std::string& text, int base, int& out)
{
    try {
        std::size_t used = 0;
        out = std::stoi(text, &used, base);
        return used == text.size() && !text.empty();
    } catch (...) {
        return false;
    }
}

// Counts are 1-based, so "0" is refused along with negative numbers.
bool parseCount(const std::string& text, int& out) { return parseInt(text, 10, out) && out >= 1; }

// Splits at each colon: "ReadSpi:3:2" gives three fields, empty text gives none. An empty field in
// the middle is kept and then fails the number check, but a colon at the very end adds no field.
std::vector<std::string> fields(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ':'))
        out.push_back(item);
    return out;
}

// Tries each enumerator from 0 up to Unknown, so the request kinds must be numbered without gaps
// and Unknown must stay last. A kind added before it is found here without a change. The
// comparison is case-sensitive, and kind is left alone when no name matches.
bool requestKindNamed(const std::string& name, RequestKind& kind)
{
    for (int k = 0; k < static_cast<int>(RequestKind::Unknown); ++k) {
        if (name == requestKindName(static_cast<RequestKind>(k))) {
            kind = static_cast<RequestKind>(k);
            return true;
        }
    }
    return false;
}

// Parses KIND:N[:COUNT]. "ReadSpi:3:2" stores the kind, 3 and 2, meaning the third and fourth such
// request; without COUNT it is one request. The parts are parsed into locals and copied only when
// all are good, so a malformed value leaves faults as it was.
bool applyIgnore(const std::string& value, Faults& faults)
{
    const auto parts = fields(value);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int nth = 0;
    int count = 1;
    if (!parseCount(parts[1], nth) || (parts.size() == 3 && !parseCount(parts[2], count)))
        return false;
    // "any" counts requests of every kind and has its own field, so it can be combined with one
    // --ignore for a named kind. It has no COUNT field to fill, so a third part is refused, even a
    // 1.
    if (parts[0] == "any") {
        if (parts.size() == 3)
            return false;
        faults.ignoreRequestNth = nth;
        return true;
    }
    RequestKind kind = RequestKind::Unknown;
    if (!requestKindNamed(parts[0], kind))
        return false;
    faults.ignoreRequestKind = static_cast<int>(kind);
    faults.ignoreNth = nth;
    faults.ignoreCount = count;
    return true;
}

// Both parts are required here. "any" gets no special treatment as it does in applyIgnore, so it
// is looked up like a kind name and refused.
bool applySilentAt(const std::string& value, Faults& faults)
{
    const auto parts = fields(value);
    RequestKind kind = RequestKind::Unknown;
    int nth = 0;
    if (parts.size() != 2 || !requestKindNamed(parts[0], kind) || !parseCount(parts[1], nth))
        return false;
    faults.silentHandheldAtKind = static_cast<int>(kind);
    faults.silentHandheldAtNth = nth;
    return true;
}

// Parses PAGE:N, with the page in hex and the count in decimal: "300200:2" means address 0x300200,
// two times.
bool applyReadBack(const std::string& value, Faults& faults)
{
    const auto parts = fields(value);
    // Stays -1 for "any". A typed "-1" is caught by the range check below, so only the word itself
    // can select all pages.
    int page = -1;
    int count = 0;
    if (parts.size() != 2 || !parseCount(parts[1], count))
        return false;
    if (parts[0] != "any" && (!parseInt(parts[0], 16, page) || page < 0 || page >= kFlashBytes))
        return false;
    faults.corruptReadBackPage = page;
    faults.corruptReadBacks = count;
    return true;
}

// Parses ADDR[:COUNT] with a hex address that has to lie inside the flash.
bool applyStoreWrong(const std::string& value, Faults& faults)
{
    const auto parts = fields(value);
    int address = -1;
    int count = 1;
    if (parts.empty() || parts.size() > 2 || !parseInt(parts[0], 16, address) || address < 0 || address >= kFlashBytes)
        return false;
    // -1 stands for no limit. parseCount accepts nothing below 1, so a typed number cannot be
    // mistaken for it.
    if (parts.size() == 2 && parts[1] == "always")
        count = -1;
    else if (parts.size() == 2 && !parseCount(parts[1], count))
        return false;
    faults.storeWrongAddress = address;
    faults.storeWrongCount = count;
    return true;
}

// Parses N:S for the three delay switches; "3:0.5" gives message or answer 3 and half a second.
// Both parts are required. The results go straight into the caller's variables, so nth may be set
// although the seconds are then refused.
bool applyDelay(const std::string& value, int& nth, double& seconds)
{
    const auto parts = fields(value);
    return parts.size() == 2 && parseCount(parts[0], nth) && parseSeconds(parts[1], seconds);
}

// Parses RATE[:MIX]. The rate may be fractional or 0. When MIX is left out, traffic.mix keeps the
// value it had before.
bool applyTraffic(const std::string& value, Traffic& traffic)
{
    const auto parts = fields(value);
    if (parts.empty() || parts.size() > 2 || !parseSeconds(parts[0], traffic.rate))
        return false;
    return parts.size() == 1 || parseTrafficMix(parts[1], traffic.mix);
}

// Parses N[:SEED]; "10:7" means one message in ten with seed 7, and "10" alone uses seed 1. The
// seed is read as a signed number so that a negative one can be refused before the cast, which
// would turn it into a huge unsigned value.
bool applyLoss(const std::string& value, Faults& faults)
{
    const auto parts = fields(value);
    int oneIn = 0;
    int seed = 1;
    if (parts.empty() || parts.size() > 2 || !parseCount(parts[0], oneIn) ||
        (parts.size() == 2 && (!parseInt(parts[1], 10, seed) || seed < 0)))
        return false;
    faults.loseOneIn = oneIn;
    faults.lossSeed = static_cast<unsigned>(seed);
    return true;
}

} // namespace

// Accepts what std::stod reads, so "2.5" and "1e-3" both work, but the whole text must be used:
// "2.5s" is refused. Zero is allowed, and NaN fails the comparison with 0.
bool parseSeconds(const std::string& text, double& out)
{
    try {
        std::size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && out >= 0;
    } catch (...) {
        return false;
    }
}

// Names are compared whole, so --drop-echo and --drop-echoes stay apart although one begins with
// the other. A switch that applyFaultOption handles but that is in neither list is reported as
// Unknown.
FaultOption faultOptionKind(const std::string& option)
{
    if (option == "--drop-echoes" || option == "--never-announce" || option == "--no-compare" ||
        option == "--compare-always-equal")
        return FaultOption::Flag;
    for (const char* name : {"--drop-echo", "--corrupt-message", "--silent-handheld-from", "--silent-station-from",
                             "--silent-handheld-at",
                             "--ignore", "--corrupt-read-back", "--store-wrong", "--announce-loco", "--announce-delay", "--unplug-at",
                             "--lose-one-in", "--delay-message", "--lose-copy", "--delay-second-message",
                             "--duplicate-answer", "--delay-answer", "--traffic", "--traffic-seed"}) {
        if (option == name)
            return FaultOption::WithValue;
    }
    return FaultOption::Unknown;
}

// The value is ignored for a flag. A repeated switch overwrites what the earlier one stored.
// Single counts and times are parsed directly into config, so after a false return config may
// already hold part of the refused value.
bool applyFaultOption(const std::string& option, const std::string& value, SimulatorConfig& config,
                      std::string& error)
{
    Faults& faults = config.faults;
    // Flags never change this; for the other switches it takes the parser's result and decides at
    // the end whether a message is needed.
    bool ok = true;
    if (option == "--drop-echoes")
        faults.dropEchoes = true;
    else if (option == "--never-announce")
        faults.neverAnnounce = true;
    else if (option == "--no-compare")
        faults.chipWithoutCompare = true;
    else if (option == "--compare-always-equal")
        faults.compareAlwaysEqual = true;
    else if (option == "--lose-copy")
        ok = parseCount(value, faults.loseCopyNth);
    else if (option == "--drop-echo")
        ok = parseCount(value, faults.dropEchoNth);
    else if (option == "--corrupt-message")
        ok = parseCount(value, faults.corruptBusByteNth);
    else if (option == "--silent-handheld-from")
        ok = parseSeconds(value, faults.silentHandheldFromSeconds);
    else if (option == "--silent-station-from")
        ok = parseSeconds(value, faults.silentStationFromSeconds);
    else if (option == "--ignore")
        ok = applyIgnore(value, faults);
    else if (option == "--silent-handheld-at")
        ok = applySilentAt(value, faults);
    else if (option == "--corrupt-read-back")
        ok = applyReadBack(value, faults);
    else if (option == "--store-wrong")
        ok = applyStoreWrong(value, faults);
    else if (option == "--announce-loco")
        ok = parseInt(value, 10, faults.announceLocoAddress) && faults.announceLocoAddress >= 0 &&
             faults.announceLocoAddress <= 16383;
    else if (option == "--announce-delay")
        ok = parseSeconds(value, faults.extraAnnounceDelaySeconds);
    else if (option == "--unplug-at")
        ok = parseSeconds(value, faults.unplugAtSeconds);
    else if (option == "--lose-one-in")
        ok = applyLoss(value, faults);
    else if (option == "--delay-message")
        ok = applyDelay(value, faults.delayPcMessageNth, faults.delayPcMessageSeconds);
    else if (option == "--delay-second-message")
        ok = applyDelay(value, faults.secondDelayPcMessageNth, faults.secondDelayPcMessageSeconds);
    else if (option == "--duplicate-answer")
        ok = parseCount(value, faults.duplicateAnswerNth);
    else if (option == "--delay-answer")
        ok = applyDelay(value, faults.delayAnswerNth, faults.delayAnswerSeconds);
    else if (option == "--traffic")
        ok = applyTraffic(value, config.traffic);
    else if (option == "--traffic-seed") {
        int seed = 0;
        ok = parseInt(value, 10, seed) && seed >= 0;
        config.traffic.seed = static_cast<unsigned>(seed);
    }
    else {
        // Returns here at once so that the message about a malformed value below does not replace
        // this one.
        error = "unknown option " + option;
        return false;
    }
    // For example, --drop-echo with 0 gives: --drop-echo: malformed value "0" (see --help).
    if (!ok)
        error = option + ": malformed value \"" + value + "\" (see --help)";
    return ok;
}

} // namespace korvo::sim
