#pragma once

#include "loconet/device_data.h"
#include "loconet/message_forms.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "platform/stop_request.h"
#include "platform/user_interface.h"
#include "platform/waiter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvo {

// A written message counts as lost when LocoNet has not repeated it by then.
constexpr double kEchoTimeoutSeconds = 2.0;
// A written message whose echo has not come back by then is written again.
// The echo of a 31-byte request takes 19 ms on LocoNet (0.6 ms a byte), up to
// 16 ms more each way through a USB serial adapter (its latency timer) or a
// type-1 interface at 19200 baud, and a busy bus can hold a message back behind
// others for about 100 ms: some 170 ms at worst. 0.4 s is more than twice that,
// so a copy is rarely written for an echo that is only late, and the last copy
// (at 1.2 s) still has 0.8 s to come back inside kEchoTimeoutSeconds.
constexpr double kEchoResendSeconds = 0.4;
// Copies written after the first one, at most; all inside kEchoTimeoutSeconds.
constexpr int kEchoResends = 3;
// Limit of one paced (clear-to-send) write of a whole message.
constexpr double kPacedWriteLimitSeconds = 3.0;

// An outgoing message as a requester builds it: bytes 0..lastIndex; the
// checksum is added when it is written.
struct OutgoingMessage {
    TxBuffer bytes{};
    int lastIndex = -1;
    const char* kind = "";  // the device command it carries, for the traffic log
};

// What a request waits for; the link presets the matching reply value before
// it places the request.
enum class Awaited {
    Acceptance,          // the long acknowledgement with code 127
    UpdateModeEntry,     // acknowledgement 1, or 127 together with the station's confirmation
    AnyAcknowledgement,  // any acknowledgement code (the boot-loader version)
    DeviceData,          // a data reply, stored in DevData at the request's offset
    StationVersion,      // the command station's version answer
};

// What a device sends back for one copy of a message. A message written again
// reaches the devices twice when its first echo was only late; the answers to
// such extra copies are dropped.
enum class AnswerKind { None, Acknowledgement, DataReply, StationVersion };

// What the receive path has seen, for diagnostics and tests.
struct LinkCounters {
    int messagesDecoded = 0;
    int checksumErrors = 0;       // dropped before decoding
    int oversizedDataReplies = 0; // would have been stored beyond DevData
    int echoTimeouts = 0;
    int echoResends = 0;          // copies written again for a missing echo
    int extraCopiesEchoed = 0;    // copies that came back after the first one had
    int answersDropped = 0;       // answers before their request's echo, or to an extra copy
    int requestRetries = 0;       // requests sent again for a missing answer
    int copiesNotSent = 0;        // copies the port reported as not gone out
    int messagesFromDevices = 0;  // valid messages that were no echo of the PC's own
};

// Sees every message the link writes or receives (a traffic log).
class TrafficObserver {
public:
    virtual ~TrafficObserver() = default;
    // `kind` names the device command the message carries (empty for none).
    virtual void messageWritten(double at, const Bytes& message, std::string_view kind) = 0;
    virtual void messageReceived(double at, const Bytes& message) = 0;
};

// The LocoNet transport: one outgoing message with checksum and echo
// supervision, the framing and decoding of received messages, and the one
// request procedure of the command set. It is driven by events: a placed
// message is written at once when no echo is pending, otherwise when the echo
// arrives; received bytes are decoded as soon as the port reports them. A
// message whose echo is late is written again, and an answer is taken only for
// the message it answers: after that message's echo, and not for an extra copy.
class LocoNetLink {
public:
    // `interfaceType` tells the transmit path whether to pace the write on
    // clear-to-send (type 1); `entryKey` is what the command station repeats in
    // its confirmation of the update mode; `requestRetries` how often a request
    // without answer is sent again before it fails.
    LocoNetLink(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& ui,
                std::function<int()> interfaceType, std::function<std::array<std::uint8_t, 11>()> entryKey,
                std::function<int()> requestRetries);
    ~LocoNetLink();
    LocoNetLink(const LocoNetLink&) = delete;
    LocoNetLink& operator=(const LocoNetLink&) = delete;

    // The request procedure: presets what `awaited` names (with `replyOffset`
    // for a data reply), places the message and waits up to `limitSeconds`,
    // measured from the placing. Nothing lets events run between the preset
    // and the placing. A request that reached LocoNet (its echo came) but got
    // no answer is sent again, `requestRetries` times, each time with the
    // whole limit. Then shows the box `timeoutBoxText` with the title
    // "Timeout" unless that text is empty. True when the answer arrived.
    // Once a stop is requested the request is refused (also a retry): nothing
    // is placed, no box is shown, the result is false and
    // lastRequestRefused() true.
    bool exchange(const OutgoingMessage& message, Awaited awaited, double limitSeconds,
                  const std::string& timeoutBoxText, int replyOffset = 0);
    // One attempt of the request procedure, without box: for a request that
    // repeats itself in its own way.
    bool exchangeOnce(const OutgoingMessage& message, Awaited awaited, double limitSeconds, int replyOffset = 0);
    // Places a message that no answer is awaited for (not after a stop);
    // `answer` is what the device sends back all the same.
    void place(const OutgoingMessage& message, AnswerKind answer = AnswerKind::None);

    // The stop request the link obeys (none by default). What is on its way
    // when it is set ends normally; later requests are refused.
    void setStopRequest(const StopRequest* stop) { stop_ = stop; }
    bool stopRequested() const { return stop_ != nullptr && stop_->requested(); }
    // Whether the last exchange or place was refused because of a stop.
    bool lastRequestRefused() const { return lastRequestRefused_; }
    // While one exists, the requests that put the devices back (the command
    // station out of its update mode) go out even after a stop.
    class ClosingRequests {
    public:
        explicit ClosingRequests(LocoNetLink& link) : link_(link) { ++link_.closingRequests_; }
        ~ClosingRequests() { --link_.closingRequests_; }
        ClosingRequests(const ClosingRequests&) = delete;
        ClosingRequests& operator=(const ClosingRequests&) = delete;

    private:
        LocoNetLink& link_;
    };

    // Forgets what was received but not yet complete.
    void discardReceived();

    // The port's report that a copy it was given did not go out (a network
    // server could not put it on LocoNet): that copy will bring no echo. It is
    // written again at once, as a copy whose echo is missing would be later,
    // within the same count of copies; when none is left and every copy failed,
    // the message is given up with the usual box.
    void copyNotSent();
    // The port has just been opened: nothing has come back over it yet. Only
    // from then on does the link tell a silent line from a lost message.
    void portOpened();
    // Not a single message came back from LocoNet since the port was opened,
    // and one was given up: the interface does not repeat what it is sent.
    // Its box has been shown once; every later request is refused without a
    // box of its own (a failed request) until the port is opened again.
    bool lineSilent() const { return lineSilent_; }

    // The port's receive notification: reads every waiting byte, frames it and
    // decodes each complete message at once.
    void receiveWaitingBytes();

    // --- reply values ---
    int acknowledgement() const { return AckCode_; }
    long long stationVersion() const { return StationVersion_; }
    int locoRequestAddress() const { return LocoRequestAddress_; }
    // Forgets the last loco request, so that the next one can be awaited.
    void expectLocoRequest() { LocoRequestAddress_ = -1; }
    // The shared device data buffer: data replies land in it, buffer writes send from it.
    DeviceData& DevData() { return DevData_; }
    const DeviceData& DevData() const { return DevData_; }

    // True while a written message waits for its echo or a placed one waits to be written.
    bool transmitting() const { return inFlight_.has_value() || outgoing_.has_value(); }
    // True while the link itself lets events run: a paced write, the echo box.
    bool insideTransport() const { return writing_ || inEchoBox_; }
    const LinkCounters& counters() const { return counters_; }
    void setTrafficObserver(TrafficObserver* observer) { observer_ = observer; }
    Waiter& waiter() { return waiter_; }

private:
    struct PlacedMessage {
        OutgoingMessage message;
        AnswerKind answer = AnswerKind::None;
        std::uint64_t number = 0;  // counts the placed messages from 1
    };
    struct WrittenMessage {
        Bytes bytes;               // as written, checksum included
        const char* kind = "";     // the device command it carries
        AnswerKind answer = AnswerKind::None;
        std::uint64_t number = 0;
        double writtenAt = 0;      // the first copy; the echo limit runs from here
        double lastCopyAt = 0;
        int copies = 0;
        int echoedCopies = 0;     // or reported as not sent, once echoed
        int failedCopies = 0;     // reported as not sent before any echo
    };

    // False, noted in lastRequestRefused(), when a stop refuses the request.
    bool admitted();
    void preset(Awaited awaited, int replyOffset);
    bool arrived(Awaited awaited) const;
    void writeWhenFree();
    Bytes withChecksum(const OutgoingMessage& message) const;
    void writeMessage(const Bytes& bytes, std::string_view kind, double pacedLimitSeconds);
    void writeCopy();
    void startEchoAlarm();
    void onEchoDeadline();
    void giveUpInFlight();
    bool answerTaken(AnswerKind kind);
    // True when the message is the echo of one the PC wrote.
    bool recogniseEcho(const RxSlot& received, int length);
    void frame(std::uint8_t byte);
    void decode(const RxSlot& received, int length);
    void decode_peer_transfer(RxSlot& message);

    Clock& clock_;
    SerialPort& port_;
    UserInterface& ui_;
    Waiter waiter_;
    std::function<int()> interfaceType_;
    std::function<std::array<std::uint8_t, 11>()> entryKey_;
    std::function<int()> requestRetries_;
    std::unique_ptr<Alarm> echoAlarm_;
    TrafficObserver* observer_ = nullptr;
    const StopRequest* stop_ = nullptr;
    int closingRequests_ = 0;
    bool lastRequestRefused_ = false;

    // transmit path
    std::optional<PlacedMessage> outgoing_;    // placed, not yet written
    std::optional<WrittenMessage> inFlight_;   // written, no copy echoed yet
    // Echoed, but more copies of it were written and may still come back.
    std::optional<WrittenMessage> echoedEarlier_;
    // Answers still to come for extra copies, by AnswerKind; they are dropped.
    std::array<int, 4> extraAnswers_{};
    std::uint64_t lastPlaced_ = 0;
    std::uint64_t lastEchoed_ = 0;
    bool writing_ = false;
    bool inEchoBox_ = false;
    bool portOpenedSeen_ = false;
    bool echoSeen_ = false;    // since the port was opened
    bool lineSilent_ = false;

    // receive path: the message being framed
    RxSlot frame_{};
    int framePos_ = -1;
    int frameLength_ = -1;
    bool framing_ = false;
    bool receiving_ = false;

    // reply values
    int LastRequestOpcode_ = 0;
    int AckCode_ = -1;
    int ReplyReceived_ = 0;
    int ReplyOffset_ = 0;
    long long StationVersion_ = -1;
    int StationBootState_ = 0;
    int LocoRequestAddress_ = -1;
    DeviceData DevData_;

    LinkCounters counters_;
};

} // namespace korvo
