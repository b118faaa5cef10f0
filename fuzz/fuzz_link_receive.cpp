// Bytes of any content from the line, handed to the link through the port in
// chunks the input chooses, while requests await each kind of answer in turn.
// The link must frame every byte it reads by the opcode rule (nothing lost,
// nothing longer than a receive slot), drop exactly the messages with a bad
// checksum, and store data replies only inside the reply window of the device
// data buffer: nothing at all when that window would leave the buffer.
//
// Input: byte 0 bit 0 selects the paced (clear-to-send) write of interface
// type 1. Then one step after the other, each a request awaiting the next kind
// of answer (data reply, station version, acceptance, update-mode entry, any
// acknowledgement, a loco request):
//   step header:  bits 0..2 number of chunks, bit 3 forget a partly received
//                 message first; then the data reply's offset (signed, × 4)
//   chunk:        bits 0..6 number of line bytes that follow; with bit 7 a
//                 timing byte comes first: its bit 0 puts the echo of the last
//                 written message in front, bits 1..7 add steps of 20 ms to
//                 the 1 ms after the previous chunk.
#include "app/device_constants.h"
#include "fake_serial_port.h"
#include "loconet/link.h"
#include "loconet/request.h"
#include "virtual_time.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>

namespace {

using korvo::Bytes;

constexpr std::size_t kReceiveSlotBytes = std::tuple_size_v<korvo::RxSlot>;
constexpr int kReplyDataBytes = 20;
// What the devices' answers are given, as the command set does.
constexpr double kAnswerLimitSeconds = 2.0;
// One byte of ten bits at 19200 baud, the paced interface's line.
constexpr double kByteSeconds = 10.0 / 19200;
constexpr int kMaxChunks = 7; // bits 0..2 of a step header
constexpr double kChunkGapSeconds = 0.001;
constexpr double kChunkDelayStepSeconds = 0.02;
// Long enough for the last chunk of the last step and the echo supervision after it.
constexpr double kDrainSeconds = kMaxChunks * (kChunkGapSeconds + 127 * kChunkDelayStepSeconds) + 3.0;

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Reads the input front to back; past its end every byte is 0.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
    Bytes take(std::size_t count)
    {
        const std::size_t n = std::min(count, size_ - std::min(pos_, size_));
        Bytes out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The framing rule, kept apart from the link's code: an opcode byte (bit 7)
// starts a message whose length its top bits give (0xE0..0xFF: the next byte,
// 2..64); bytes without bit 7 outside a message are dropped.
class ReferenceFramer {
public:
    void feed(std::uint8_t b)
    {
        if (b & 0x80) {
            current_.assign(1, b);
            length_ = b >= 0xE0 ? 0 : 2 + 2 * ((b - 0x80) >> 5);
            active_ = true;
            return;
        }
        if (!active_)
            return;
        if (length_ == 0) {
            if (b < 2 || static_cast<std::size_t>(b) > kReceiveSlotBytes) {
                active_ = false;
                return;
            }
            length_ = b;
        }
        current_.push_back(b);
        if (current_.size() == length_) {
            expected.push_back(current_);
            active_ = false;
        }
    }
    void forget() { active_ = false; }

    std::deque<Bytes> expected;

private:
    Bytes current_;
    std::size_t length_ = 0;
    bool active_ = false;
};

// The test port, whose reads the reference framer sees as well: exactly the
// bytes the link takes, at the moment it takes them.
class LinePort : public korvo::test::FakeSerialPort {
public:
    LinePort(korvo::test::VirtualEventPump& pump, ReferenceFramer& reference)
        : FakeSerialPort(pump), reference_(reference)
    {
    }
    Bytes read(std::size_t maxBytes) override
    {
        Bytes bytes = FakeSerialPort::read(maxBytes);
        for (const std::uint8_t b : bytes)
            reference_.feed(b);
        return bytes;
    }

private:
    ReferenceFramer& reference_;
};

// Compares every message the link frames with the reference and counts the
// bad checksums among them.
class FramedMessages : public korvo::TrafficObserver {
public:
    explicit FramedMessages(ReferenceFramer& reference) : reference_(reference) {}
    void messageWritten(double, const Bytes& message, std::string_view) override { lastWritten = message; }
    void messageReceived(double, const Bytes& message) override
    {
        check(!reference_.expected.empty() && reference_.expected.front() == message);
        reference_.expected.pop_front();
        std::uint8_t sum = 0;
        for (const std::uint8_t b : message)
            sum ^= b;
        ++framed;
        if (sum != 0xFF)
            ++badChecksums;
    }

    Bytes lastWritten;
    int framed = 0;
    int badChecksums = 0;

private:
    ReferenceFramer& reference_;
};

// The paced write lets events run between its bytes; here each such pass
// also lets the time of one byte at 19200 baud go by, and only what is due
// by then runs, as on a real line.
class LinePump : public korvo::test::VirtualEventPump {
public:
    using VirtualEventPump::VirtualEventPump;
    void runPending() override { waitForEvents(kByteSeconds); }
};

class NoUser : public korvo::UserInterface {
public:
    korvo::Answer messageBox(const std::string&, const std::string&, korvo::Buttons, korvo::Icon) override
    {
        return korvo::Answer::Ok;
    }
    void setStatus(const std::string&) override {}
    void setFunkVersion(const std::string&) override {}
    void setZentraleVersion(const std::string&) override {}
    void setPortLabel(const std::string&) override {}
};

enum class Step { DeviceData, StationVersion, Acceptance, UpdateModeEntry, AnyAcknowledgement, LocoRequest };
constexpr Step kStepOrder[] = {Step::DeviceData,      Step::StationVersion,     Step::Acceptance,
                               Step::UpdateModeEntry, Step::AnyAcknowledgement, Step::LocoRequest};

korvo::OutgoingMessage stationVersionRequest()
{
    korvo::OutgoingMessage message;
    const std::uint8_t bytes[] = {korvo::kOpcodeRequest,           korvo::kShortMessageLength,
                                  korvo::kStationVersionHeader[0], korvo::kStationVersionHeader[1],
                                  korvo::kStationVersionHeader[2], korvo::kStationVersionQuery};
    std::copy(std::begin(bytes), std::end(bytes), message.bytes.begin());
    message.lastIndex = korvo::kShortTxLen;
    return message;
}

class Harness {
public:
    explicit Harness(int interfaceType)
        : link_(
              clock_, pump_, port_, ui_, [interfaceType] { return interfaceType; },
              [] { return korvo::DeviceConstants{}.StationEntryKey; },
              [] { return korvo::DeviceConstants{}.RequestRetries; })
    {
        korvo::PortOpenError error;
        port_.open("fuzz", korvo::LineSettings{}, error);
        port_.setReceiveHandler([this] { link_.receiveWaitingBytes(); });
        port_.setReceiveNotification(true);
        link_.setTrafficObserver(&framed_);
    }

    void run(InputReader& input)
    {
        for (std::size_t step = 0; !input.done(); ++step) {
            const std::uint8_t header = input.next();
            const int offset = static_cast<std::int8_t>(input.next()) * 4;
            if (header & 0x08) {
                link_.discardReceived();
                reference_.forget();
            }
            scheduleChunks(input, header & 0x07);
            request(kStepOrder[step % std::size(kStepOrder)], offset);
        }
        const korvo::DeviceData before = link_.DevData();
        const int oversized = link_.counters().oversizedDataReplies;
        link_.waiter().WaitSeconds(kDrainSeconds);
        checkDeviceData(before, oversized);
        check(reference_.expected.empty() && port_.bytesAvailable() == 0);
        check(link_.counters().checksumErrors == framed_.badChecksums);
        check(link_.counters().messagesDecoded + framed_.badChecksums <= framed_.framed);
    }

private:
    void scheduleChunks(InputReader& input, int count)
    {
        double at = 0;
        for (int i = 0; i < count && !input.done(); ++i) {
            const std::uint8_t control = input.next();
            const std::uint8_t timing = (control & 0x80) ? input.next() : 0;
            Bytes bytes = input.take(control & 0x7F);
            at += kChunkGapSeconds + (timing >> 1) * kChunkDelayStepSeconds;
            const bool echo = (timing & 0x01) != 0;
            // The echo is of what is written by then, so it is put together at delivery.
            pump_.scheduleIn(at, [this, echo, bytes = std::move(bytes)] {
                Bytes line = echo ? framed_.lastWritten : Bytes{};
                line.insert(line.end(), bytes.begin(), bytes.end());
                port_.receive(line);
            });
        }
    }

    void request(Step step, int offset)
    {
        const korvo::DeviceData before = link_.DevData();
        const int oversized = link_.counters().oversizedDataReplies;
        switch (step) {
        case Step::DeviceData:
            replyOffset_ = offset;
            // No reply may count as stored when it would not fit.
            check(!link_.exchange(korvo::longRequest(korvo::kHandheldHeader), korvo::Awaited::DeviceData,
                                  kAnswerLimitSeconds, "read_spibuf", offset) ||
                  windowInside());
            break;
        case Step::StationVersion:
            link_.exchange(stationVersionRequest(), korvo::Awaited::StationVersion, kAnswerLimitSeconds, "");
            break;
        case Step::Acceptance:
            link_.exchange(korvo::longRequest(korvo::kHandheldHeader), korvo::Awaited::Acceptance, kAnswerLimitSeconds,
                           "write_to_spibuf");
            break;
        case Step::UpdateModeEntry:
            link_.exchange(korvo::longRequest(korvo::kStationHeader), korvo::Awaited::UpdateModeEntry,
                           kAnswerLimitSeconds, "enter_boot_loader");
            break;
        case Step::AnyAcknowledgement:
            link_.exchange(korvo::longRequest(korvo::kStationHeader), korvo::Awaited::AnyAcknowledgement,
                           kAnswerLimitSeconds, "");
            break;
        case Step::LocoRequest:
            link_.expectLocoRequest();
            link_.waiter().waitFor(kAnswerLimitSeconds, [this] { return link_.locoRequestAddress() != -1; });
            break;
        }
        checkDeviceData(before, oversized);
    }

    bool windowInside() const
    {
        return replyOffset_ >= 0 && replyOffset_ + kReplyDataBytes <= korvo::DeviceData::kEntries;
    }

    // Only the reply window may have changed, and nothing when it lies (partly) outside.
    void checkDeviceData(const korvo::DeviceData& before, int oversizedBefore) const
    {
        const korvo::DeviceData& now = link_.DevData();
        for (int i = 0; i < korvo::DeviceData::kEntries; ++i) {
            const bool inWindow = windowInside() && i >= replyOffset_ && i < replyOffset_ + kReplyDataBytes;
            check(inWindow || now[i] == before[i]);
        }
        check(!windowInside() || link_.counters().oversizedDataReplies == oversizedBefore);
    }

    korvo::test::VirtualClock clock_;
    LinePump pump_{clock_};
    ReferenceFramer reference_;
    LinePort port_{pump_, reference_};
    FramedMessages framed_{reference_};
    NoUser ui_;
    korvo::LocoNetLink link_;
    int replyOffset_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader input(data, size);
    const int interfaceType = (input.next() & 0x01) ? 1 : 3;
    Harness harness(interfaceType);
    harness.run(input);
    return 0;
}
