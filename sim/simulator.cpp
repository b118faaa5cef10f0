/*
 * Models a bus with a handheld, a command station and other devices' traffic as events on a
 * Scheduler. Bytes from the PC are framed into messages, transmit reserves bus time for them, and
 * endOfTransmission hands back the echo and then dispatches the request to a device. Answers and
 * foreign messages pass through the same transmit, so all of them queue for one bus. Configured
 * faults act at fixed points of this path. Broken protocol rules are collected as violations and
 * do not end the run.
 */
#include "simulator.h"

#include "loconet/message_forms.h"
#include "text/windows1252.h"
#include "wire_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvo::sim {

namespace {

// What the flash chip returns while it is written: a transfer that begins with it
// carries no command (a transfer repeated after it ran).
constexpr std::uint8_t kFlashIdle = 0xFF;

// Wraps the address into the chip and clears the offset within the page; both masks need sizes
// that are powers of two. With 512-byte pages 0x1334 becomes 0x1200.
int pageOf(int address)
{
    return address & (kFlashBytes - 1) & ~(kFlashPageSize - 1);
}

// dispatch chooses the device by this. A station kind missing here would go to the handheld, which
// ignores kinds it does not know.
bool isStationKind(RequestKind kind)
{
    switch (kind) {
    case RequestKind::StationVersion:
    case RequestKind::StationEnter:
    case RequestKind::StationBootVersion:
    case RequestKind::StationLeave:
    case RequestKind::StationDisplay: return true;
    default: return false;
    }
}

// Three groups of three bits, the highest first: groups 1, 2, 3 give 64 + 16 + 3 = 83, and the
// largest offset is 511.
int bufferOffset(const GroupCodes& codes)
{
    return (codes[2] << 6) | (codes[3] << 3) | codes[4];
}

// Opcodes of the other devices' messages.
constexpr std::uint8_t kOpcodeLocoSpeed = 0xA0;
constexpr std::uint8_t kOpcodeLocoDirection = 0xA1;
constexpr std::uint8_t kOpcodeLocoSound = 0xA2;
constexpr std::uint8_t kOpcodeSensor = 0xB2;
constexpr std::uint8_t kOpcodeSwitchRequest = 0xB0;
constexpr std::uint8_t kOpcodeSlotRead = 0xBB;
constexpr std::uint8_t kOpcodeSlotData = 0xE7;
// Counts the whole message: foreignMessage builds ten bytes and the checksum is the eleventh.
constexpr std::uint8_t kImmediatePacketLength = 0x0B;
constexpr std::uint8_t kImmediatePacketMarker = 0x7F;

// The header bytes of our devices' long and short messages: other devices'
// peer transfers never carry them.
constexpr MessageHeader kOurHeaders[] = {kHandheldHeader,      kHandheldReplyHeader,  kStationHeader,
                                         kStationConfirmHeader, kStationVersionHeader, kStationVersionReplyHeader};

// The header stands behind opcode and length byte. The message must already hold those bytes, so
// callers ask after filling in the data.
bool isOurHeader(const Bytes& message)
{
    return std::any_of(std::begin(kOurHeaders), std::end(kOurHeaders), [&](const MessageHeader& header) {
        return std::equal(header.begin(), header.end(), message.begin() + 2);
    });
}

// Weights are relative to the sum of the chosen list, so adding a kind makes all others of that
// mix rarer.
struct KindWeight {
    ForeignKind kind;
    int weight;
};

// How often each kind comes in a mix, in tenths. Peer transfers of the long
// form are rare beside the others.
std::vector<KindWeight> mixWeights(TrafficMix mix)
{
    // These six are part of every mix and add up to 60. Layout takes all the others as well and
    // comes to 154, so an immediate packet has a chance of 30 in 154, about 19 %.
    std::vector<KindWeight> weights{{ForeignKind::LocoSpeed, 10},     {ForeignKind::LocoDirection, 10},
                                    {ForeignKind::LocoSound, 10},     {ForeignKind::Sensor, 10},
                                    {ForeignKind::SwitchRequest, 10}, {ForeignKind::SlotRead, 10}};
    // drawForeignKind walks the list in order, so changing the order of these additions changes
    // the traffic a given seed produces.
    if (mix == TrafficMix::Imm || mix == TrafficMix::Layout)
        weights.push_back({ForeignKind::ImmediatePacket, 30});
    if (mix == TrafficMix::Peer || mix == TrafficMix::Layout) {
        weights.push_back({ForeignKind::PeerLong16, 20});
        weights.push_back({ForeignKind::PeerShort15, 20});
        weights.push_back({ForeignKind::PeerData31, 4});
    }
    if (mix == TrafficMix::Select || mix == TrafficMix::Layout)
        weights.push_back({ForeignKind::LocoRequest, 20});
    return weights;
}

} // namespace

// The names double as the accepted texts, since parseTrafficMix compares against them. The switch
// has no default, which lets a compiler warn about a mix without a name.
const char* trafficMixName(TrafficMix mix)
{
    switch (mix) {
    case TrafficMix::Plain: return "plain";
    case TrafficMix::Imm: return "imm";
    case TrafficMix::Peer: return "peer";
    case TrafficMix::Select: return "select";
    case TrafficMix::Layout: return "layout";
    }
    return "?";
}

// Matches the exact, case-sensitive name and leaves `mix` untouched otherwise. A new mix has to be
// added to this list too.
bool parseTrafficMix(const std::string& text, TrafficMix& mix)
{
    for (TrafficMix m : {TrafficMix::Plain, TrafficMix::Imm, TrafficMix::Peer, TrafficMix::Select, TrafficMix::Layout}) {
        if (text == trafficMixName(m)) {
            mix = m;
            return true;
        }
    }
    return false;
}

// Count is the number of kinds and not a message, so it falls through to "?".
const char* foreignKindName(ForeignKind kind)
{
    switch (kind) {
    case ForeignKind::LocoSpeed: return "loco speed";
    case ForeignKind::LocoDirection: return "loco direction";
    case ForeignKind::LocoSound: return "loco sound";
    case ForeignKind::Sensor: return "sensor";
    case ForeignKind::SwitchRequest: return "switch request";
    case ForeignKind::SlotRead: return "slot read";
    case ForeignKind::ImmediatePacket: return "immediate packet";
    case ForeignKind::PeerLong16: return "peer transfer, 16 bytes";
    case ForeignKind::PeerShort15: return "peer transfer, 15 bytes";
    case ForeignKind::PeerData31: return "peer transfer, 31 bytes";
    case ForeignKind::LocoRequest: return "loco request";
    case ForeignKind::Count: break;
    }
    return "?";
}

const char* requestKindName(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Pm01: return "Pm01";
    case RequestKind::VersionRequest: return "VersionRequest";
    case RequestKind::Restart: return "Restart";
    case RequestKind::ReadFlashToSpi: return "ReadFlashToSpi";
    case RequestKind::ReadSpi: return "ReadSpi";
    case RequestKind::WriteSpi: return "WriteSpi";
    case RequestKind::WriteSpiTransfer: return "WriteSpiTransfer";
    case RequestKind::PageToBuffer1: return "PageToBuffer1";
    case RequestKind::ProgramBuffer1: return "ProgramBuffer1";
    case RequestKind::ComparePage: return "ComparePage";
    case RequestKind::StatusRead: return "StatusRead";
    case RequestKind::StationVersion: return "StationVersion";
    case RequestKind::StationEnter: return "StationEnter";
    case RequestKind::StationBootVersion: return "StationBootVersion";
    case RequestKind::StationLeave: return "StationLeave";
    case RequestKind::StationDisplay: return "StationDisplay";
    case RequestKind::Unknown: return "Unknown";
    }
    return "?";
}

// ---------------------------------------------------------------- handheld

SimulatedHandheld::SimulatedHandheld(Simulator& owner, const HandheldConfig& config)
    : owner_(owner), config_(config), flash_(kFlashBytes, 0xFF),
      spi_(static_cast<std::size_t>(std::max(config.spiBufferSize, 0)), 0), major_(config.major), minor_(config.minor)
{
    // Flash and buffer 1 both start at 0xFF. The calls below write into the flash, which the
    // initializer list has already given its full size. A negative SPI buffer size was raised to 0
    // there; with an empty buffer every SPI request ends as a violation.
    buffer1_.fill(0xFF);
    setLocoAddress(config.locoAddress);
    writeDisplayText(0, 51, config.text51);
    writeDisplayText(0, 52, config.text52);
}

// Hands out the live array for loading and saving images. Changes made through it do not count as
// page programs.
std::vector<std::uint8_t>& SimulatedHandheld::flash() { return flash_; }

// A record is a length byte, the display codes and 0xFF up to its fixed size. A text with more
// codes than fit behind the length byte is cut off.
void SimulatedHandheld::writeDisplayText(int language, int number, const std::string& text)
{
    const auto codes = displayCodes(text);
    const int length = std::min(static_cast<int>(codes.size()), kTextRecordBytes - 1);
    // The full record is written, so a shorter text leaves nothing of a longer one behind.
    std::vector<std::uint8_t> record(kTextRecordBytes, 0xFF);
    record[0] = static_cast<std::uint8_t>(length);
    std::copy(codes.begin(), codes.begin() + length, record.begin() + 1);
    writeFlash(textRecordAddress(language, number), record);
}

// Stores two 7-bit halves: address 1000 becomes high 7 and low 104, since 7 * 128 + 104 = 1000.
void SimulatedHandheld::setLocoAddress(int address)
{
    flash_[kConfigurationRecord + kLocoAddressLowPosition] = static_cast<std::uint8_t>(address & 0x7F);
    flash_[kConfigurationRecord + kLocoAddressHighPosition] = static_cast<std::uint8_t>((address >> 7) & 0x7F);
}

// Reads the flash afresh, so a record changed by an image or by page programs counts at once. The
// masks drop bit 7: two erased bytes of 0xFF read as 16383.
int SimulatedHandheld::locoAddress() const
{
    return (flash_[kConfigurationRecord + kLocoAddressHighPosition] & 0x7F) * 128 +
           (flash_[kConfigurationRecord + kLocoAddressLowPosition] & 0x7F);
}

// Any address within the page will do. A page that was not programmed has no entry and counts 0.
int SimulatedHandheld::pageProgramCount(int pageAddress) const
{
    const auto it = pagePrograms_.find(pageOf(pageAddress));
    return it == pagePrograms_.end() ? 0 : it->second;
}

// Adds up programs, not pages: one page programmed twice counts 2.
int SimulatedHandheld::totalPagePrograms() const
{
    int total = 0;
    for (const auto& [page, count] : pagePrograms_)
        total += count;
    return total;
}

bool SimulatedHandheld::restarted() const { return restarted_; }

// The current version stays as it is until the next restart copies these in. A negative number
// keeps the old part.
void SimulatedHandheld::setVersionAfterRestart(int major, int minor)
{
    config_.majorAfterRestart = major;
    config_.minorAfterRestart = minor;
}

// Addresses wrap as on the chip: the byte after the last one is the first one.
std::vector<std::uint8_t> SimulatedHandheld::readFlash(int address, int count) const
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(flash_[static_cast<std::size_t>((address + i) & (kFlashBytes - 1))]);
    return bytes;
}

// Sets the bytes directly, with neither a page program counted nor buffer 1 involved.
void SimulatedHandheld::writeFlash(int address, const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        flash_[static_cast<std::size_t>((address + static_cast<int>(i)) & (kFlashBytes - 1))] = bytes[i];
}

// False again from exactly bootingUntil_ on, the time for which the announcement is scheduled too.
bool SimulatedHandheld::booting() const { return restarted_ && owner_.now() < bootingUntil_; }

// Names a request without changing anything. It runs before the data is stored, so for a transfer
// it has to work out which command will stand at the start of the SPI buffer.
RequestKind SimulatedHandheld::classify(const GroupCodes& codes, const std::array<std::uint8_t, 20>& data) const
{
    if (codes == kPm01Codes)
        return RequestKind::Pm01;
    if (codes == kDeviceInfoCodes)
        return RequestKind::VersionRequest;
    if (codes == kRestartCodes)
        return RequestKind::Restart;
    if (codes[0] != 0)
        return RequestKind::Unknown;
    switch (codes[1]) {
    case kSpiStoreData:
        return RequestKind::WriteSpi;
    case kSpiAnswerData:
        return RequestKind::ReadSpi;
    case kSpiStoreAndTransfer: {
        // The transfer runs what stands at the start of the SPI buffer.
        const int offset = bufferOffset(codes);
        // At offset 0 this message brings the command itself in its first byte. At any other
        // offset the command came with an earlier message and already stands in the buffer.
        const std::uint8_t command = offset == 0 ? data[0] : (spi_.empty() ? 0 : spi_[0]);
        switch (command) {
        case kFlashContinuousRead: return RequestKind::ReadFlashToSpi;
        case kFlashPageToBuffer1: return RequestKind::PageToBuffer1;
        case kFlashProgramBuffer1: return RequestKind::ProgramBuffer1;
        case kFlashCompareBuffer1: return RequestKind::ComparePage;
        case kFlashStatusRead: return RequestKind::StatusRead;
        // Buffer writes, the idle byte and unknown commands all end up here; spiTransfer tells
        // them apart.
        default: return RequestKind::WriteSpiTransfer;
        }
    }
    default: return RequestKind::Unknown;
    }
}

// Carries out a classified request. One that is out of range or lacks its confirmation is recorded
// as a violation and gets no answer, so to the PC it looks like a lost one.
void SimulatedHandheld::handle(RequestKind kind, const GroupCodes& codes, const std::array<std::uint8_t, 20>& data)
{
    // While the new firmware starts, nothing on LocoNet is answered.
    if (booting())
        return;
    const int offset = bufferOffset(codes);
    const int size = static_cast<int>(spi_.size());
    switch (kind) {
    case RequestKind::Pm01:
        acknowledge(kAckAccepted);
        return;
    case RequestKind::VersionRequest: {
        // Starts out as zeros, so bytes without a value are sent as 0.
        std::array<std::uint8_t, 20> reply{};
        reply[0] = static_cast<std::uint8_t>(major_);
        reply[1] = static_cast<std::uint8_t>(minor_);
        reply[2] = static_cast<std::uint8_t>(config_.day);
        reply[3] = static_cast<std::uint8_t>(config_.month);
        reply[4] = static_cast<std::uint8_t>(config_.year);
        // Takes five characters at most: "40250" fills bytes 5 to 9, and a shorter article number
        // leaves zeros behind it.
        for (std::size_t i = 0; i < 5 && i < config_.article.size(); ++i)
            reply[5 + i] = static_cast<std::uint8_t>(config_.article[i]);
        sendDataReply(reply);
        return;
    }
    case RequestKind::Restart:
        // The confirmation stands in data bytes 13 to 15. Without it the handheld keeps running.
        if (!std::equal(config_.restartConfirmation.begin(), config_.restartConfirmation.end(), data.begin() + 13)) {
            owner_.violation("restart request without the restart confirmation: " +
                             hexText(std::vector<std::uint8_t>(data.begin() + 13, data.begin() + 16)));
            return;
        }
        restart();
        return;
    case RequestKind::WriteSpi:
        // A write stores all 20 bytes, so in a buffer of 256 bytes the last offset that fits is
        // 236.
        if (offset + 20 > size) {
            owner_.violation("SPI buffer write beyond the buffer at offset " + std::to_string(offset));
            return;
        }
        std::copy(data.begin(), data.end(), spi_.begin() + offset);
        acknowledge(kAckAccepted);
        return;
    case RequestKind::ReadSpi: {
        if (offset + 20 > size) {
            owner_.violation("SPI buffer read beyond the buffer at offset " + std::to_string(offset));
            return;
        }
        std::array<std::uint8_t, 20> reply{};
        std::copy(spi_.begin() + offset, spi_.begin() + offset + 20, reply.begin());
        sendDataReply(reply);
        return;
    }
    case RequestKind::ReadFlashToSpi:
    case RequestKind::PageToBuffer1:
    case RequestKind::ProgramBuffer1:
    case RequestKind::ComparePage:
    case RequestKind::StatusRead:
    case RequestKind::WriteSpiTransfer: {
        // In a transfer the last data byte is the number of bytes to exchange with the chip. That
        // leaves 19 bytes of content, hence 19 in the check below and not 20.
        const int length = data[19];
        if (offset + 19 > size || length > size) {
            owner_.violation("SPI transfer beyond the buffer: offset " + std::to_string(offset) + ", length " +
                             std::to_string(length));
            return;
        }
        // Has to come before spiTransfer, which takes command and address out of the SPI buffer.
        std::copy(data.begin(), data.begin() + 19, spi_.begin() + offset);
        // The boot loader acknowledges when the flash chip is ready again.
        acknowledge(kAckAccepted, spiTransfer(length));
        return;
    }
    default: return;
    }
}

// Exchanges `length` bytes with the flash chip. The command and its address come from the SPI
// buffer, the chip's output is gathered in `out` and replaces them at the end. Returns how long
// the chip stays busy, which the caller adds to the delay of its acknowledgement. `length` must
// not exceed the buffer; handle checks that.
double SimulatedHandheld::spiTransfer(int length)
{
    if (length <= 0)
        return 0.0;
    // The chip's output is 0xFF wherever it has nothing to say. After a program or a copy the
    // buffer therefore begins with kFlashIdle, and a repeated transfer that does not bring the
    // command again runs nothing.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length), 0xFF);
    const std::uint8_t command = spi_[0];
    // Three bytes, the highest first: 01 02 00 is 0x010200. Shorter transfers get address 0, and
    // the commands that act on a page or on buffer 1 check the length themselves.
    const int address = length >= 4 ? ((spi_[1] << 16) | (spi_[2] << 8) | spi_[3]) & (kFlashBytes - 1) : 0;
    double busySeconds = 0.0;
    Faults& faults = owner_.faults();
    switch (command) {
    case kFlashContinuousRead:
        // Content begins behind the preamble, so the output byte at kFlashReadPreamble is the one
        // at `address`. The read runs on across pages and wraps at the end of the chip.
        for (int i = kFlashReadPreamble; i < length; ++i)
            out[static_cast<std::size_t>(i)] =
                flash_[static_cast<std::size_t>((address + i - kFlashReadPreamble) & (kFlashBytes - 1))];
        if (length > kFlashReadPreamble && faults.corruptReadBacks > 0 &&
            (faults.corruptReadBackPage < 0 || pageOf(faults.corruptReadBackPage) == pageOf(address))) {
            // Lets the given number of matching reads pass intact before the corruption begins.
            // The fault changes the output alone; the flash keeps the right content.
            if (faults.corruptReadBackSkip > 0) {
                --faults.corruptReadBackSkip;
            } else {
                --faults.corruptReadBacks;
                // The last content byte, then the one before it, and so on.
                const int content = length - kFlashReadPreamble;
                // With 16 content bytes the first corrupted read flips a bit in the last one, the
                // second in the one before it, and the seventeenth in the last one again.
                out[static_cast<std::size_t>(length - 1 - corruptedReads_++ % content)] ^= 0x01;
            }
        }
        break;
    case kFlashPageToBuffer1:
        // The counter goes up for each transfer with a complete address. The copy that is to be
        // lost leaves buffer 1 as it was.
        if (length >= 4 && ++copies_ != faults.loseCopyNth)
            std::copy_n(flash_.begin() + pageOf(address), kFlashPageSize, buffer1_.begin());
        break;
    case kFlashCompareBuffer1:
        // A chip without the compare leaves the output at 0xFF and keeps no result.
        if (faults.chipWithoutCompare || length < 4)
            break;
        ++compares_;
        // The result is held until the next compare, and status reads report it.
        // compareAlwaysEqual hides a difference here and leaves the data alone.
        lastCompareDiffered_ = !faults.compareAlwaysEqual &&
                               !std::equal(buffer1_.begin(), buffer1_.end(), flash_.begin() + pageOf(address));
        busyReadsLeft_ = faults.compareBusyReads;
        break;
    case kFlashStatusRead:
        if (faults.chipWithoutCompare)
            break;
        // Byte 0 goes out while the command still comes in, so it stays 0xFF; the others repeat
        // one status. The busy count falls once per transfer and not per byte: with
        // compareBusyReads at 2, two status transfers report busy and the third ready.
        for (int i = 1; i < length; ++i) {
            // Ready, the last compare, 32 Mbit (1101), 512-byte pages.
            const bool busy = busyReadsLeft_ > 0;
            out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
                (busy ? 0x00 : kFlashStatusReady) | (lastCompareDiffered_ ? kFlashStatusCompareDiffers : 0) | (kFlashStatusOurChip & ~kFlashStatusReady));
        }
        if (busyReadsLeft_ > 0)
            --busyReadsLeft_;
        break;
    case kFlashProgramBuffer1:
        if (length >= 4) {
            // Erase first, so the page ends up exactly as buffer 1.
            std::copy(buffer1_.begin(), buffer1_.end(), flash_.begin() + pageOf(address));
            // Counted per page, also when the content did not change.
            ++pagePrograms_[pageOf(address)];
            // A positive count falls by one with each wrong program, a negative one stays in
            // force, and 0 turns the fault off.
            if (faults.storeWrongCount != 0 && faults.storeWrongAddress >= 0 &&
                pageOf(faults.storeWrongAddress) == pageOf(address)) {
                // Flipped after the copy, so the flash differs from buffer 1 and both a compare
                // and a read can show it.
                flash_[static_cast<std::size_t>(faults.storeWrongAddress)] ^= 0x01;
                if (faults.storeWrongCount > 0)
                    --faults.storeWrongCount;
            }
            // Only a page program keeps the chip busy here, and under instant timing not even
            // that.
            if (!owner_.config_.timing.instant)
                busySeconds = owner_.config_.timing.pageProgramSeconds;
        }
        break;
    case kFlashBufferWrite:
        if (length >= 4) {
            // Starts at the offset within the page and wraps at its end: with 512-byte pages, four
            // bytes from 510 on go to 510, 511, 0 and 1. The first four bytes of the transfer are
            // command and address and are not stored.
            int position = address & (kFlashPageSize - 1);
            bufferWrites_.push_back(BufferWrite{position, length - 4});
            for (int i = 4; i < length; ++i) {
                buffer1_[static_cast<std::size_t>(position)] = spi_[static_cast<std::size_t>(i)];
                position = (position + 1) & (kFlashPageSize - 1);
            }
        }
        break;
    case kFlashIdle:
        break;
    default:
        // Recorded, yet the transfer goes on: the buffer is overwritten and the request is still
        // acknowledged.
        owner_.violation("unknown serial-flash command " + hexText({command}));
        break;
    }
    // SPI shifts a byte in for each byte it shifts out, so the sent bytes are gone afterwards.
    // Bytes beyond the length stay.
    std::copy(out.begin(), out.end(), spi_.begin());
    return busySeconds;
}

// The extra delay is the chip's busy time and comes on top of the handheld's latency. Under
// instant timing both are 0.
void SimulatedHandheld::acknowledge(int code, double extraDelay)
{
    const double latency = owner_.config_.timing.instant ? 0.0 : owner_.config_.timing.handheldLatencySeconds;
    owner_.sendFromDevice(
        withChecksum({kOpcodeLongAck, kLongAckFollowsRequest, static_cast<std::uint8_t>(code & 0x7F)}),
        latency + extraDelay);
}

// The five group codes are zero, and the content travels in the 20 data bytes. Version replies and
// SPI reads both use it.
void SimulatedHandheld::sendDataReply(const std::array<std::uint8_t, 20>& data)
{
    const double latency = owner_.config_.timing.instant ? 0.0 : owner_.config_.timing.handheldLatencySeconds;
    owner_.sendFromDevice(encodeLongMessage(kOpcodePeerTransfer, kHandheldReplyHeader, {0, 0, 0, 0, 0}, data), latency);
}

// Begins the boot phase without acknowledging the request. The new version is set at once, but the
// PC cannot see it earlier than the end of the phase, because handle answers nothing until then.
void SimulatedHandheld::restart()
{
    restarted_ = true;
    // Cleared so that an announcement from an earlier restart is not taken for this one's.
    announced_ = false;
    ++restartCount_;
    if (config_.majorAfterRestart >= 0)
        major_ = config_.majorAfterRestart;
    if (config_.minorAfterRestart >= 0)
        minor_ = config_.minorAfterRestart;
    const double delay = config_.restartDelaySeconds + owner_.faults().extraAnnounceDelaySeconds;
    // The end of the boot phase and the announcement use the same delay, so the extra fault delay
    // moves both.
    bootingUntil_ = owner_.now() + delay;
    owner_.scheduleIn(delay, [this] { announce(); });
    const auto& others = owner_.faults().otherLocoRequestsAfterRestart;
    for (std::size_t i = 0; i < others.size(); ++i) {
        // Copied, because the list belongs to the faults, which can be changed before the event
        // runs. The requests come after 0.5 s, 1.0 s and so on; with a restart delay of 3 s, the
        // first five precede the handheld's own.
        const int address = others[i];
        owner_.scheduleIn(0.5 * static_cast<double>(i + 1), [this, address] { sendLocoRequest(address); });
    }
}

// The high 7 bits go first: address 300 is sent as 2 and 44.
void SimulatedHandheld::sendLocoRequest(int address)
{
    owner_.sendFromDevice(withChecksum({kOpcodeLocoRequest, static_cast<std::uint8_t>((address >> 7) & 0x7F),
                                        static_cast<std::uint8_t>(address & 0x7F)}),
                          0.0);
}

// Leaves announced_ false when a fault keeps the handheld quiet, so nobody waiting for the
// announcement sees one.
void SimulatedHandheld::announce()
{
    const Faults& faults = owner_.faults();
    if (faults.neverAnnounce || owner_.silentFrom(faults.silentHandheld, faults.silentHandheldFromSeconds))
        return;
    announced_ = true;
    // The stored address is read now and not at the restart. A fault can put another address in
    // its place, and 0 counts as one.
    sendLocoRequest(faults.announceLocoAddress >= 0 ? faults.announceLocoAddress : locoAddress());
}

// ----------------------------------------------------------------- station

SimulatedStation::SimulatedStation(Simulator& owner, const StationConfig& config) : owner_(owner), config_(config) {}

bool SimulatedStation::inUpdateMode() const { return updateMode_; }
int SimulatedStation::enterCount() const { return enterCount_; }
int SimulatedStation::leaveCount() const { return leaveCount_; }
const std::vector<std::vector<std::uint8_t>>& SimulatedStation::displayMessages() const { return display_; }
std::string SimulatedStation::displayedText() const { return displayedText_; }

// The eleven key bytes are split in the message: three in data bytes 1 to 3, eight in 8 to 15. The
// boot-loader version request is checked for the second part alone.
bool SimulatedStation::keyMatches(const std::array<std::uint8_t, 20>& data, bool withFirstPart) const
{
    const auto& key = config_.entryKey;
    if (withFirstPart && !std::equal(key.begin(), key.begin() + 3, data.begin() + 1))
        return false;
    return std::equal(key.begin() + 3, key.end(), data.begin() + 8);
}

void SimulatedStation::acknowledge(int code)
{
    const double latency = owner_.config_.timing.instant ? 0.0 : owner_.config_.timing.stationLatencySeconds;
    owner_.sendFromDevice(
        withChecksum({kOpcodeLongAck, kLongAckFollowsRequest, static_cast<std::uint8_t>(code & 0x7F)}), latency);
}

void SimulatedStation::handleVersionQuery()
{
    // Ten decimal digits, two to a byte, most significant first.
    std::array<std::uint8_t, 7> data{};
    for (int i = 0; i < 10; ++i) {
        // A digit string that is too short is filled up with zeros.
        const char c = i < static_cast<int>(config_.versionDigits.size()) ? config_.versionDigits[static_cast<std::size_t>(i)] : '0';
        const int digit = (c - '0') & 0x0F;
        // An even index goes into the upper half of a byte, an odd one into the lower:
        // "1234567890" becomes 12 34 56 78 90 in hexadecimal, and the last two of the seven bytes
        // stay 0.
        data[static_cast<std::size_t>(i / 2)] |= static_cast<std::uint8_t>(i % 2 == 0 ? digit << 4 : digit);
    }
    const double latency = owner_.config_.timing.instant ? 0.0 : owner_.config_.timing.stationLatencySeconds;
    owner_.sendFromDevice(
        encodeShortMessage(kOpcodePeerTransfer, kStationVersionReplyHeader, kStationVersionAnswer, data), latency);
}

// The group codes are not needed here, since dispatch has already turned them into the kind. A
// wrong key is recorded as a violation and gets no answer, and the mode does not change.
void SimulatedStation::handle(RequestKind kind, const GroupCodes&, const std::array<std::uint8_t, 20>& data,
                              const std::vector<std::uint8_t>& raw)
{
    switch (kind) {
    case RequestKind::StationVersion:
        handleVersionQuery();
        return;
    case RequestKind::StationEnter: {
        if (!keyMatches(data, true)) {
            owner_.violation("update mode requested with a wrong entry key: " + hexText(raw));
            return;
        }
        // Asking again while already in the update mode is accepted, answered in full and counted
        // again.
        updateMode_ = true;
        ++enterCount_;
        // In this variant the acknowledgement is the whole answer and no confirmation message
        // follows.
        if (!config_.confirmWithAck127) {
            acknowledge(1);
            return;
        }
        // Queued before the confirmation with the same latency, so it reaches the bus first.
        acknowledge(kAckAccepted);
        // The confirmation repeats the entry key.
        std::array<std::uint8_t, 20> confirm{};
        // The same split positions as in keyMatches; the two have to be changed together.
        std::copy(config_.entryKey.begin(), config_.entryKey.begin() + 3, confirm.begin() + 1);
        std::copy(config_.entryKey.begin() + 3, config_.entryKey.end(), confirm.begin() + 8);
        const double latency = owner_.config_.timing.instant ? 0.0 : owner_.config_.timing.stationLatencySeconds;
        owner_.sendFromDevice(encodeLongMessage(kOpcodePeerTransfer, kStationConfirmHeader, {7, 7, 3, 7, 0}, confirm),
                              latency);
        return;
    }
    case RequestKind::StationBootVersion:
        if (!keyMatches(data, false)) {
            owner_.violation("boot-loader version asked with a wrong entry key: " + hexText(raw));
            return;
        }
        if (!updateMode_) {
            owner_.violation("boot-loader version asked outside the update mode");
            return;
        }
        // The version itself is the acknowledgement code, there is no separate data message.
        acknowledge(config_.bootLoaderVersion);
        return;
    case RequestKind::StationLeave:
        if (!keyMatches(data, true)) {
            owner_.violation("leaving the update mode with a wrong entry key: " + hexText(raw));
            return;
        }
        // A wrong version is recorded, but the leave is carried out all the same.
        if (data[0] != (config_.bootLoaderVersion & 0xFF))
            owner_.violation("leaving the update mode with boot-loader version " + std::to_string(data[0]) +
                             " instead of " + std::to_string(config_.bootLoaderVersion));
        // The same leave again (its acknowledgement could have been another
        // device's) finds the station out of its update mode and is answered.
        if (!updateMode_ && raw == lastLeave_) {
            // Answered without raising leaveCount_, so a repeated leave counts once.
            acknowledge(kAckAccepted);
            return;
        }
        if (!updateMode_)
            owner_.violation("leaving the update mode that was not entered");
        // The whole message is kept, since a repetition is recognised by comparing all of its
        // bytes.
        lastLeave_ = raw;
        updateMode_ = false;
        ++leaveCount_;
        acknowledge(kAckAccepted);
        return;
    case RequestKind::StationDisplay:
        // Each display request is kept, also one that does not change the displayed text. None of
        // them is answered.
        display_.push_back(raw);
        // The size test comes first because byte 25 exists only in the long form. Bits 4 to 6 of
        // that byte must be 3 for the text to be taken over.
        if (raw.size() == 31 && ((raw[25] >> 4) & 7) == 3) {
            std::string text;
            for (std::uint8_t c : data) {
                // The text ends at the first zero byte or after all 20.
                if (c == 0)
                    break;
                text += static_cast<char>(c);
            }
            displayedText_ = fromWindows1252(text);
        }
        return;
    default: return;
    }
}

// Builds 13 bytes, which the checksum brings to the 14 of the length byte 0x0E. The address is
// split: its low 7 bits stand in byte 4, the high ones in byte 9.
void SimulatedStation::sendSlot(int slot, int address)
{
    const double latency = owner_.config_.timing.instant ? 0.0 : owner_.config_.timing.stationLatencySeconds;
    // In use, speed 0, forward, no functions, track power on.
    owner_.sendForeignAnswer(withChecksum({kOpcodeSlotData, 0x0E, static_cast<std::uint8_t>(slot & 0x7F), 0x33,
                                           static_cast<std::uint8_t>(address & 0x7F), 0, 0x20, 0x07, 0,
                                           static_cast<std::uint8_t>((address >> 7) & 0x7F), 0, 0, 0}),
                             latency);
}

// Answers other devices as a station in normal operation. The replies go through
// sendForeignAnswer, so the faults that count answers to the PC do not touch them. Speed, sensor
// and switch messages get no reply.
void SimulatedStation::handleForeign(const Bytes& message)
{
    switch (message[0]) {
    case kOpcodeSlotRead: {
        // Slots have no stored contents: the address is derived from the number, so slot 5 reports
        // address 105 each time.
        const int slot = message[1];
        sendSlot(slot, slot + 100);
        return;
    }
    case kOpcodeLocoRequest: {
        // The slot is derived as well and lies in 1 to 119: address 300 leaves 62 when divided by
        // 119 and gets slot 63. Different addresses can share a slot.
        const int address = (message[1] << 7) | message[2];
        sendSlot(1 + address % 119, address);
        return;
    }
    case kOpcodeRequest:
        // The packet goes onto the track: accepted.
        if (message.size() == 11 && message[1] == kImmediatePacketLength && message[2] == kImmediatePacketMarker) {
            const double latency = owner_.config_.timing.instant ? 0.0 : owner_.config_.timing.stationLatencySeconds;
            owner_.sendForeignAnswer(withChecksum({kOpcodeLongAck, kLongAckFollowsRequest, kAckAccepted}), latency);
        }
        return;
    default: return;
    }
}

// --------------------------------------------------------------- simulator

Simulator::Simulator(Scheduler& scheduler, SimulatorConfig config)
    : scheduler_(scheduler), config_(std::move(config)), handheld_(*this, config_.handheld),
      station_(*this, config_.station)
{
    // With rate 0 the bus carries no foreign messages at the start; setTraffic can begin them
    // later.
    if (config_.traffic.rate > 0)
        setTraffic(config_.traffic);
}

// Events may still wait in the scheduler. Their callbacks share this flag and do nothing once it
// is false, instead of touching a destroyed simulator.
Simulator::~Simulator() { *alive_ = false; }

SimulatedHandheld& Simulator::handheld() { return handheld_; }
SimulatedStation& Simulator::station() { return station_; }
// The live settings: they are read at the moment a fault could act, so a change during the run
// takes effect from then on.
Faults& Simulator::faults() { return config_.faults; }
const std::vector<TrafficRecord>& Simulator::traffic() const { return traffic_; }
const std::vector<std::string>& Simulator::violations() const { return violations_; }
double Simulator::wireSeconds() const { return wireSeconds_; }

// Includes requests that a fault ignored or a silent device did not answer, as dispatch counts
// before it looks at either.
int Simulator::requestCount(RequestKind kind) const
{
    const auto it = counts_.find(kind);
    return it == counts_.end() ? 0 : it->second;
}

// While a callback is set, messages to the PC go to it and nothing is queued for read.
void Simulator::setPcOutput(PcOutput output) { pcOutput_ = std::move(output); }

// Accepts any name and settings. Clearing the queue keeps bytes meant for an earlier opening away
// from the new one.
bool Simulator::open(const std::string& name, const LineSettings& settings, PortOpenError&)
{
    open_ = true;
    openedName_ = name;
    lineSettings_ = settings;
    input_.clear();
    return true;
}

// Events already scheduled go on, so the devices still act; what would reach the PC through read
// is dropped until the next open.
void Simulator::close()
{
    open_ = false;
    input_.clear();
}

// Worked out from the time and not stored, so it stays true once the moment has passed. A negative
// time turns the fault off.
bool Simulator::unplugged() const
{
    return config_.faults.unplugAtSeconds >= 0 && now() >= config_.faults.unplugAtSeconds;
}

// Framing happens inside this call, while the message itself reaches the devices through a later
// event.
bool Simulator::write(const Bytes& bytes)
{
    if (!open_ || unplugged())
        return false;
    fromPc(bytes);
    return true;
}

// Does not wait: it returns what is queued, possibly nothing. A limit of 0 means everything.
Bytes Simulator::read(std::size_t maxBytes)
{
    Bytes out;
    while (!input_.empty() && (maxBytes == 0 || out.size() < maxBytes)) {
        out.push_back(input_.front());
        input_.pop_front();
    }
    return out;
}

// Messages may arrive in pieces, since the unfinished part is kept between calls. queuedByServer
// holds for all messages completed by this call and lifts the one-at-a-time rule for them.
void Simulator::fromPc(const Bytes& bytes, bool queuedByServer)
{
    queuedByServer_ = queuedByServer;
    for (std::uint8_t byte : bytes)
        framePcByte(byte);
}

// Finds message boundaries by bit 7, which is set in opcodes alone. The opcode gives the length,
// or 0 when the second byte carries it.
void Simulator::framePcByte(std::uint8_t byte)
{
    if (byte & 0x80) {
        // A new opcode drops the unfinished message and starts afresh, so one lost byte costs one
        // message and not all that follow.
        if (!pcMessage_.empty())
            violation("incomplete message from the PC: " + hexText(pcMessage_));
        pcMessage_.assign(1, byte);
        pcExpected_ = messageLengthFromOpcode(byte);
        return;
    }
    // A data byte with no opcode before it belongs to nothing and is skipped, until an opcode
    // comes.
    if (pcMessage_.empty()) {
        violation("stray byte from the PC: " + hexText({byte}));
        return;
    }
    pcMessage_.push_back(byte);
    if (pcExpected_ == 0 && pcMessage_.size() == 2) {
        // The length counts the opcode and the length byte themselves, so less than 2 is
        // impossible.
        if (byte < 2) {
            violation("message from the PC with length " + std::to_string(byte) + ": " + hexText(pcMessage_));
            pcMessage_.clear();
            return;
        }
        pcExpected_ = byte;
    }
    // An expected length of 0 means it is still unknown, and no message is complete then.
    if (pcExpected_ > 0 && static_cast<int>(pcMessage_.size()) == pcExpected_)
        pcMessageComplete();
}

void Simulator::pcMessageComplete()
{
    Bytes message;
    // Empties the frame first, so the next byte begins a new message.
    message.swap(pcMessage_);
    // Raised before transmit, which compares this count with the message numbers in the delay
    // faults.
    ++messagesFromPc_;
    traffic_.push_back(TrafficRecord{now(), true, message});
    // The same message again is a copy the PC writes for an echo that is late.
    if (echoesInFlight_ > 0 && message != lastPcMessage_ && !queuedByServer_)
        violation("second PC message before the first was echoed: " + hexText(message));
    lastPcMessage_ = message;
    transmit(message, Source::Pc);
}

void Simulator::transmit(const Bytes& message, Source source)
{
    const bool fromPc = source == Source::Pc;
    const TimingModel& timing = config_.timing;
    const double bytesSeconds = static_cast<double>(message.size()) * timing.secondsPerByte;
    double start = now();
    double duration = 0.0;
    const Faults& f = config_.faults;
    if (fromPc && f.delayPcMessageNth > 0 && f.delayPcMessageNth == messagesFromPc_)
        start += f.delayPcMessageSeconds;
    // A second delay of its own; if both name the same message, the two add up. Messages after a
    // delayed one wait behind it.
    if (fromPc && f.secondDelayPcMessageNth > 0 && f.secondDelayPcMessageNth == messagesFromPc_)
        start += f.secondDelayPcMessageSeconds;
    // The very first message has nothing before it and needs no gap.
    if (busUsed_)
        start = std::max(start, busFreeAt_ + (timing.instant ? 0.0 : timing.gapSeconds));
    if (!timing.instant)
        duration = bytesSeconds;
    busUsed_ = true;
    busFreeAt_ = start + duration;
    // Counted with the model's byte time and gap even under instant timing, where the messages
    // themselves take no time.
    wireSeconds_ += bytesSeconds + timing.gapSeconds;
    // Foreign messages and the answers to them are a part of wireSeconds_, not an addition to it.
    if (source == Source::Foreign || source == Source::ForeignAnswer) {
        foreignWireSeconds_ += bytesSeconds + timing.gapSeconds;
        ++(source == Source::Foreign ? foreignMessages_ : foreignAnswers_);
    }
    // Counts from the moment of queuing, so a PC message still waiting for the bus already counts
    // as not echoed.
    if (fromPc)
        ++echoesInFlight_;
    // A copy of the shared pointer, so the flag still exists when the event runs after the
    // simulator is gone.
    auto alive = alive_;
    scheduler_.schedule(start + duration, [this, alive, message, source] {
        if (*alive)
            endOfTransmission(message, source);
    });
}

// Decides whether the message that has just passed is lost. It must be called once per
// transmission, because the decision depends on the running number: an extra call would shift all
// later losses.
bool Simulator::lostOnBus()
{
    const Faults& f = config_.faults;
    ++busMessages_;
    if (f.loseOneIn <= 0)
        return false;
    // A hash of seed and message number (splitmix64): the same seed loses the
    // same messages, whatever else the run does.
    std::uint64_t z = (static_cast<std::uint64_t>(f.lossSeed) << 32) + busMessages_ + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Hits about one message in loseOneIn; with 1 every message is lost.
    if (z % static_cast<std::uint64_t>(f.loseOneIn) != 0)
        return false;
    ++lostMessages_;
    return true;
}

// Runs when the last byte has passed. Messages from devices go to the PC, and foreign ones to the
// station as well; a PC message comes back as its echo and is then handed to the devices.
void Simulator::endOfTransmission(const Bytes& message, Source source)
{
    const bool lost = lostOnBus();
    if (source != Source::Pc) {
        if (lost)
            return;
        deliverToPc(message, false);
        // Other devices' messages reach the station, never the boot loader:
        // it listens only for what is addressed to it.
        const Faults& f = config_.faults;
        if (source == Source::Foreign && config_.station.present &&
            !silentFrom(f.silentStation, f.silentStationFromSeconds))
            station_.handleForeign(message);
        return;
    }
    // Comes before the test for loss: the transmission is over either way, and a count left
    // standing would turn later PC messages into violations.
    --echoesInFlight_;
    ++echoes_;
    if (lost)
        return;
    const Faults& f = config_.faults;
    // A dropped echo differs from a lost message: the devices still get the request, so the PC
    // sees an answer without its echo.
    if (!f.dropEchoes && f.dropEchoNth != echoes_)
        deliverToPc(message, true);
    deliverToDevices(message);
}

// Takes a copy, because the corruption fault changes the bytes for the PC alone; the devices get
// the original.
void Simulator::deliverToPc(Bytes message, bool echo)
{
    if (unplugged())
        return;
    // Echoes count too, so the number of the message to corrupt refers to everything the PC
    // receives.
    ++messagesToPc_;
    if (config_.faults.corruptBusByteNth == messagesToPc_ && !message.empty()) {
        // The byte before the checksum: framing stays intact, the content does not.
        const std::size_t index = message.size() >= 3 ? message.size() - 2 : message.size() - 1;
        // Flips the lowest bit, which leaves bit 7 alone and so cannot turn a data byte into an
        // opcode.
        message[index] ^= 0x01;
    }
    // An echo is not logged, as the same message was recorded when it came from the PC.
    if (!echo)
        traffic_.push_back(TrafficRecord{now(), false, message});
    if (pcOutput_) {
        pcOutput_(message, echo);
        return;
    }
    if (!open_)
        return;
    input_.insert(input_.end(), message.begin(), message.end());
    // Called after the bytes are queued, so the handler can read them right away.
    if (notify_ && handler_)
        handler_();
}

// A message with a wrong checksum gets no answer and does not count as a request.
void Simulator::deliverToDevices(const Bytes& message)
{
    if (!checksumValid(message)) {
        violation("bad checksum: " + hexText(message));
        return;
    }
    dispatch(message);
}

// Recognises the request by length, opcode and header, counts it, applies the faults that swallow
// requests and hands it to its device. Counting comes first because those faults refer to the
// counts.
void Simulator::dispatch(const Bytes& message)
{
    RequestKind kind = RequestKind::Unknown;
    GroupCodes codes{};
    std::array<std::uint8_t, 20> data{};
    if (message.size() == 15 && message[0] == kOpcodeRequest && message[1] == kShortMessageLength &&
        std::equal(kStationVersionHeader.begin(), kStationVersionHeader.end(), message.begin() + 2) &&
        message[5] == kStationVersionQuery) {
        kind = RequestKind::StationVersion;
    } else if (message.size() == 31 && message[0] == kOpcodeRequest && message[1] == kLongMessageLength) {
        // Unpacks codes and data before the header is looked at, since both devices' kinds are
        // told apart by the codes.
        decodeLongMessage(message, codes, data);
        if (std::equal(kHandheldHeader.begin(), kHandheldHeader.end(), message.begin() + 2)) {
            kind = handheld_.classify(codes, data);
        } else if (std::equal(kStationHeader.begin(), kStationHeader.end(), message.begin() + 2) && codes[0] == 7 &&
                   codes[1] == 7 && codes[2] == 3) {
            // With 7, 7, 3 in front, the last two codes choose the station's request. A
            // combination not listed stays Unknown and ends as a violation.
            if (codes[3] == 7 && codes[4] == 0)
                kind = RequestKind::StationEnter;
            else if (codes[3] == 4 && codes[4] == 0)
                kind = RequestKind::StationBootVersion;
            else if (codes[3] == 0 && codes[4] == 0)
                kind = RequestKind::StationLeave;
            else if (codes[3] == 1)
                kind = RequestKind::StationDisplay;
        }
    }
    const int count = ++counts_[kind];
    ++requests_;
    if (kind == RequestKind::Unknown) {
        violation("unknown request: " + hexText(message));
        return;
    }
    // The request has been counted but reaches no device, as if the device had missed it.
    if (ignoredByFault(kind, count))
        return;
    Faults& f = config_.faults;
    // Silence begins with this very request, because the test before the handheld's handle comes
    // later.
    if (f.silentHandheldAtKind == static_cast<int>(kind) && count == f.silentHandheldAtNth) {
        f.silentHandheld = true;
        handheldSilentSince_ = now();
    }
    // What the device sends while it handles the request is its answer.
    answering_ = requests_;
    if (isStationKind(kind)) {
        if (config_.station.present && !silentFrom(f.silentStation, f.silentStationFromSeconds))
            station_.handle(kind, codes, data, message);
    } else if (config_.handheld.present && !silentFrom(f.silentHandheld, f.silentHandheldFromSeconds)) {
        // Counts what the handheld really received, without requests that were ignored or came
        // while it was silent.
        ++handheld_.received_;
        handheld_.handle(kind, codes, data);
    }
    // Messages a device sends later from an event of its own, such as the announcement, must not
    // count as answers.
    answering_ = 0;
}

// Silent by switch or from a given time on; a negative time means no time is set.
bool Simulator::silentFrom(bool silent, double fromSeconds) const
{
    return silent || (fromSeconds >= 0 && now() >= fromSeconds);
}

// Two independent rules: a number among all requests, or a range within one kind. With ignoreNth 2
// and ignoreCount 3 the second, third and fourth of that kind are ignored; a count below 1 works
// as 1.
bool Simulator::ignoredByFault(RequestKind kind, int count) const
{
    const Faults& f = config_.faults;
    if (f.ignoreRequestNth > 0 && f.ignoreRequestNth == requests_)
        return true;
    return f.ignoreRequestKind == static_cast<int>(kind) && f.ignoreNth > 0 && count >= f.ignoreNth &&
           count < f.ignoreNth + std::max(1, f.ignoreCount);
}

// The faults are evaluated now and not in the event, because answering_ is back at 0 by then. A
// request answered with two messages has both of them delayed or doubled.
void Simulator::sendFromDevice(const Bytes& message, double delay)
{
    const Faults& f = config_.faults;
    const bool answer = answering_ > 0;
    if (answer && f.delayAnswerNth == answering_)
        delay += f.delayAnswerSeconds;
    const int copies = answer && f.duplicateAnswerNth == answering_ ? 2 : 1;
    scheduleIn(delay, [this, message, copies] {
        for (int i = 0; i < copies; ++i)
            transmit(message, Source::Device);
    });
}

// Has its own source, so it is booked as foreign bus time and skips the answer faults.
void Simulator::sendForeignAnswer(const Bytes& message, double delay)
{
    scheduleIn(delay, [this, message] { transmit(message, Source::ForeignAnswer); });
}

// ------------------------------------------------------ other devices' traffic

void Simulator::setTraffic(const Traffic& traffic)
{
    config_.traffic = traffic;
    // Depends on the seed alone, so setting the same traffic again starts the same stream from its
    // beginning.
    trafficState_ = (static_cast<std::uint64_t>(traffic.seed) << 32) ^ 0x5DEECE66Dull;
    // Events of the traffic before are dropped by their generation.
    const int generation = ++trafficGeneration_;
    // The generation has been raised already, so rate 0 stops running traffic: the waiting event
    // finds its number outdated.
    if (traffic.rate <= 0)
        return;
    // Turns a uniform number from 0 up to but not including 1 into an exponential gap; the
    // logarithm of 0 cannot occur. At two messages a second a draw of 0.5 gives 0.693 / 2, about
    // 0.35 s.
    scheduleIn(-std::log(1.0 - static_cast<double>(draw() >> 11) * 0x1.0p-53) / traffic.rate,
               [this, generation] { nextForeignMessage(generation); });
}

std::uint64_t Simulator::draw()
{
    // splitmix64: one stream per seed, drawn in the same order whatever the
    // PC does, so the same seed gives the same traffic.
    std::uint64_t z = (trafficState_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Sends one message and schedules the next, so one event is pending per running generation. The
// draws have a fixed order: the kind, its bytes, then the gap.
void Simulator::nextForeignMessage(int generation)
{
    if (generation != trafficGeneration_)
        return;
    const ForeignKind kind = drawForeignKind();
    ++foreignCounts_[static_cast<std::size_t>(kind)];
    transmit(foreignMessage(kind), Source::Foreign);
    // Exponential gaps: the messages come independently of each other and of
    // ours, so they land anywhere, between an echo and its answer too.
    const double uniform = static_cast<double>(draw() >> 11) * 0x1.0p-53;
    // The gap runs from this event and not from the end of the message, so at a high rate foreign
    // messages queue for the bus.
    scheduleIn(-std::log(1.0 - uniform) / config_.traffic.rate,
               [this, generation] { nextForeignMessage(generation); });
}

ForeignKind Simulator::drawForeignKind()
{
    const auto weights = mixWeights(config_.traffic.mix);
    int total = 0;
    for (const auto& w : weights)
        total += w.weight;
    // Lies below the total. In the plain mix a pick of 25 passes speed (15 left) and direction (5
    // left) and lands on sound.
    int pick = static_cast<int>(draw() % static_cast<std::uint64_t>(total));
    for (const auto& w : weights) {
        if (pick < w.weight)
            return w.kind;
        pick -= w.weight;
    }
    // Not reached, since the pick is smaller than the sum; it is there because the function has to
    // return a value.
    return weights.back().kind;
}

// Builds a message of the kind with drawn contents. A change in the number of draws for one kind
// shifts everything that follows for the same seed.
Bytes Simulator::foreignMessage(ForeignKind kind)
{
    // Every data byte drawn in turn (braced lists keep their order): the
    // kinds come from the seed alone, and so do the bytes.
    const auto byte7 = [this]() { return static_cast<std::uint8_t>(draw() & 0x7F); };
    // Slots 1 to 119: a draw of 127 leaves 8 and gives slot 9.
    const auto slot = [&]() { return static_cast<std::uint8_t>(1 + byte7() % 119); };
    Bytes message;
    switch (kind) {
    case ForeignKind::LocoSpeed: message = {kOpcodeLocoSpeed, slot(), byte7()}; break;
    case ForeignKind::LocoDirection: message = {kOpcodeLocoDirection, slot(), static_cast<std::uint8_t>(byte7() & 0x3F)}; break;
    case ForeignKind::LocoSound: message = {kOpcodeLocoSound, slot(), static_cast<std::uint8_t>(byte7() & 0x0F)}; break;
    case ForeignKind::Sensor: message = {kOpcodeSensor, byte7(), static_cast<std::uint8_t>(0x40 | (byte7() & 0x3F))}; break;
    case ForeignKind::SwitchRequest: message = {kOpcodeSwitchRequest, byte7(), static_cast<std::uint8_t>(byte7() & 0x3F)}; break;
    case ForeignKind::SlotRead: message = {kOpcodeSlotRead, slot(), 0}; break;
    case ForeignKind::ImmediatePacket:
        // Functions F9..F12 of a short address: a two-byte packet, four repeats.
        message = {kOpcodeRequest, kImmediatePacketLength, kImmediatePacketMarker, 0x24, 0x00,
                   static_cast<std::uint8_t>(1 + byte7() % 99), static_cast<std::uint8_t>(0x20 | (byte7() & 0x0F)),
                   0, 0, 0};
        break;
    case ForeignKind::PeerLong16:
        // The length byte 0x10 stands for 16: two bytes here, 13 drawn ones and the checksum.
        message = {kOpcodePeerTransfer, 0x10};
        for (int i = 0; i < 13; ++i)
            message.push_back(byte7());
        break;
    case ForeignKind::PeerShort15: {
        message = {kOpcodePeerTransfer, kShortMessageLength};
        for (int i = 0; i < 12; ++i)
            message.push_back(byte7());
        // Keeps a chance hit on one of our headers from passing for a message of our devices. The
        // bit flipped is below bit 7, so the byte stays a data byte.
        if (isOurHeader(message))
            message[2] ^= 0x10;
        // This byte marks the station's version answer, so foreign messages of the same length
        // must not carry it.
        if (message[5] == kStationVersionAnswer)
            message[5] = kStationVersionAnswer + 1;
        break;
    }
    case ForeignKind::PeerData31:
        message = {kOpcodePeerTransfer, kLongMessageLength};
        for (int i = 0; i < 28; ++i)
            message.push_back(byte7());
        if (isOurHeader(message))
            message[2] ^= 0x10;
        break;
    case ForeignKind::LocoRequest: {
        // Another throttle's loco: never the one the handheld has stored,
        // nor the one it was set up with.
        const int high = byte7();
        int address = 1 + ((high << 7) | byte7()) % 9999;
        // Steps to the next address, from 9999 back to 1. At most two addresses are excluded, so
        // it ends after a few steps.
        while (address == handheld_.locoAddress() || address == config_.handheld.locoAddress)
            address = address % 9999 + 1;
        message = {kOpcodeLocoRequest, static_cast<std::uint8_t>((address >> 7) & 0x7F),
                   static_cast<std::uint8_t>(address & 0x7F)};
        break;
    }
    case ForeignKind::Count: break;
    }
    // Added last, after any byte has been changed to avoid our own headers.
    return withChecksum(message);
}

// Takes a delay relative to now, and drops the action if the simulator has been destroyed in the
// meantime. Everything it schedules may therefore use the simulator and its devices by reference.
void Simulator::scheduleIn(double delay, std::function<void()> action)
{
    auto alive = alive_;
    scheduler_.schedule(now() + delay, [alive, action = std::move(action)] {
        if (*alive)
            action();
    });
}

// Collects the text and lets the run continue, so one run can show several broken rules in the
// order they occurred.
void Simulator::violation(const std::string& text) { violations_.push_back(text); }

} // namespace korvo::sim
