#pragma once

#include "loconet/message_forms.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "platform/stop_request.h"
#include "platform/user_interface.h"
#include "platform/waiter.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// Another device's request (0xED) is answered by its device within a few
// milliseconds; after this long no acknowledgement is taken for it any more.
constexpr double kForeignAnswerSeconds = 0.2;
// A device slower than a request's limit: its kind's limit becomes twice the
// slowest answer seen, for the rest of the run, but never more than this.
constexpr double kLongestAdaptedLimitSeconds = 10.0;
// A request whose acknowledgement could have been another device's is asked
// again, at most this often in one attempt (a bus that keeps this busy is no
// place for an update).
constexpr int kAskedAgainAfterForeign = 8;
// Limit of one paced (clear-to-send) write of a whole message.
constexpr double kPacedWriteLimitSeconds = 3.0;

// An outgoing message as a requester builds it: bytes 0..lastIndex; the
// checksum is added when it is written.
struct OutgoingMessage {
    TxBuffer bytes{};
    int lastIndex = -1;
    const char* kind = "";  // the device command it carries, for the traffic log
};

// What a device sends back for one copy of a message. A message written again
// reaches the devices twice when its first echo was only late; every copy that
// came back from LocoNet is answered.
enum class AnswerKind { None, Acknowledgement, DataReply, StationVersion };

// A request as a device object builds it: the message, the kind of answer it
// takes, its answer limit (counted from its echo) and how an answer of that
// kind completes it.
struct Request {
    OutgoingMessage message;
    AnswerKind answer = AnswerKind::None;
    double limitSeconds = 2.0;
    // Given every answer of its kind to one of its attempts; true when it
    // completes the request (an acknowledgement with the wanted code). Empty:
    // any such answer completes it.
    std::function<bool(const Bytes&)> completes;
    // Whether a message of its kind is an answer to it at all (an
    // acknowledgement with one of its codes). One that is not leaves the
    // answer owed. Empty: every message of its kind is.
    std::function<bool(const Bytes&)> isAnswer;
    // Whether the device may get the message twice: a copy written for a
    // missing echo, or the request sent again for a missing answer, does what
    // the first one did. False for the last chunk of a buffer write that
    // starts the flash chip's transfer from positions the chip has since
    // overwritten: such a request is sent once, and its caller sends the
    // whole transfer again.
    bool repeatAsIs = true;
    // Given the messages of a device that answer none of the written messages
    // while the request waits for its answer (the station's confirmation of
    // its update mode); true when the request is complete with it.
    std::function<bool(const Bytes&)> otherMessage;
};

// How an exchange ended.
enum class ExchangeStatus {
    Answered,
    NoAnswer,  // it reached LocoNet, but no answer within its limit (after the retries)
    NotSent,   // no copy came back from LocoNet within the echo limit
    Refused,   // a stop refused it: nothing was placed
};

// The end of an exchange: its status and the message that completed it, as
// received (checksum included).
struct Exchanged {
    ExchangeStatus status = ExchangeStatus::NoAnswer;
    Bytes answer;
    const char* command = "";  // the device command of the request
    explicit operator bool() const { return status == ExchangeStatus::Answered; }
};

// What the receive path has seen, for diagnostics and tests.
struct LinkCounters {
    int messagesDecoded = 0;
    int checksumErrors = 0;       // dropped before decoding
    int echoTimeouts = 0;
    int echoResends = 0;          // copies written again for a missing echo
    int extraCopiesEchoed = 0;    // copies that came back after the first one had
    int answersDropped = 0;       // answers nothing owed, or owed by an earlier request
    int requestRetries = 0;       // requests sent again for a missing answer
    int waitsForOwedAnswers = 0;  // messages held back until earlier answers came or their limit passed
    int copiesNotSent = 0;        // copies the port reported as not gone out
    int messagesFromDevices = 0;  // valid messages that were no echo of the PC's own
    int answersTaken = 0;         // answers bound to one of the PC's requests: the devices' signs of life
    int foreignRequests = 0;      // other devices' requests (0xED) seen on the bus
    int ambiguousAnswers = 0;     // acknowledgements that could have been another device's
    int askedAgain = 0;           // requests asked again after such an acknowledgement
    int waitsForForeignAnswers = 0; // requests held back until another device's request was answered
    int limitsAdapted = 0;        // answers that came after their limit: their kind's limit grew
};

// Sees every message the link writes or receives (a traffic log).
class TrafficObserver {
public:
    virtual ~TrafficObserver() = default;
    // `kind` names the device command the message carries (empty for none).
    virtual void messageWritten(double at, const Bytes& message, std::string_view kind) = 0;
    virtual void messageReceived(double at, const Bytes& message) = 0;
};

// The LocoNet transport: the outgoing messages with checksum and echo
// supervision, the framing of received messages, and the one request
// procedure of the command set. It is driven by events: a placed message is
// written at once when the line is free, otherwise as soon as it is; received
// bytes are framed as soon as the port reports them.
//
// It keeps a ledger of what is still owed: for every message written, how many
// copies went out, how many came back from LocoNet and how many answers those
// copies may still bring. An echo or an answer is given to the oldest message
// that owes it; an answer completes a request only when it answers one of that
// request's own attempts. A different message is written only when nothing is
// owed any more, or what is owed has passed its limit.
//
// The bus is shared: other throttles, the layout software and modules send
// their own messages meanwhile. An answer is known by its form (a data reply
// is the handheld's 31-byte 0xE5, the station's version its 15-byte 0xE5 with
// command 9, an acknowledgement a 0xB4 that names 0xED); every other message
// is another device's and completes nothing. Every 0xED on the bus, ours or
// not, owes at most one acknowledgement, and an acknowledgement does not say
// whose it is: it completes our request only when nothing but ours owes one.
// When another device's request owes one too, our request takes nothing from
// it and is asked again once the other one is settled.
class LocoNetLink {
public:
    // `interfaceType` tells the transmit path whether to pace the write on
    // clear-to-send (type 1); `requestRetries` how often a request without
    // answer is sent again before it fails.
    LocoNetLink(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& ui,
                std::function<int()> interfaceType, std::function<int()> requestRetries);
    ~LocoNetLink();
    LocoNetLink(const LocoNetLink&) = delete;
    LocoNetLink& operator=(const LocoNetLink&) = delete;

    // The request procedure: places the request and waits for its echo, then
    // for its answer up to its limit, counted from the echo. A request that
    // reached LocoNet but got no answer is sent again, `requestRetries` times;
    // an answer to any of its attempts completes it. Then shows the box
    // `timeoutBoxText` with the title "Timeout" unless that text is empty.
    // Once a stop is requested the request is refused (also a retry): nothing
    // is placed, no box is shown, the status is Refused.
    Exchanged exchange(const Request& request, const std::string& timeoutBoxText);
    // One attempt of the request procedure, without box: for a request that
    // repeats itself in its own way.
    // With `againOfLast`, it is a further attempt of the last request: an
    // answer to any of them completes it.
    Exchanged exchangeOnce(const Request& request, bool againOfLast = false);
    // Places a message that no answer is awaited for (not after a stop);
    // `answer` is what the device sends back all the same, within `limitSeconds`.
    void place(const OutgoingMessage& message, AnswerKind answer = AnswerKind::None, double limitSeconds = 0);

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
    // server could not put it on LocoNet): that copy will bring no echo. A
    // copy of the unechoed message is written again at once, as one whose
    // echo is missing would be later, within the same count of copies; when
    // none is left and every copy failed, the message is given up with the
    // usual box.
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

    // Loco requests (a restarted handheld announces itself with one, other
    // throttles select their locos with them): how many came, the address of
    // the last one, and the address of each one from number `first` on.
    int locoRequests() const { return static_cast<int>(locoRequestAddresses_.size()); }
    int lastLocoRequestAddress() const { return locoRequestAddresses_.empty() ? 0 : locoRequestAddresses_.back(); }
    std::vector<int> locoRequestAddressesFrom(int first) const;
    // How often a request without answer is sent again before it fails.
    int requestRetries() const;
    // The answer limit a request of `kind` gets: its own, or, once an answer
    // of that kind came after its limit, twice the slowest answer seen.
    double answerLimit(std::string_view kind, double requestLimit) const;
    // A request its caller sent again in its own way (a whole buffer write).
    void countRetry() { ++counters_.requestRetries; }
    // The box of a message that never came back from LocoNet, for one that
    // its caller sent again before giving up (see Request::repeatAsIs).
    void reportNotSent();

    // True while a written message waits for its echo or a placed one waits to be written.
    bool transmitting() const;
    // True while the link itself lets events run: a paced write, the echo box.
    bool insideTransport() const { return writing_ || inEchoBox_; }
    const LinkCounters& counters() const { return counters_; }
    void setTrafficObserver(TrafficObserver* observer) { observer_ = observer; }
    Waiter& waiter() { return waiter_; }

private:
    struct PlacedMessage {
        OutgoingMessage message;
        AnswerKind answer = AnswerKind::None;
        std::uint64_t request = 0;  // the request it is an attempt of, 0 for none
        double limitSeconds = 0;
        std::uint64_t placement = 0;  // counts the placed messages from 1
        std::function<bool(const Bytes&)> isAnswer;
        bool repeatAsIs = true;
        bool held = false;          // counted as held back by owed answers
        bool heldForForeign = false; // counted as held back by another device's request
    };
    // One written message in the ledger, with every copy of it.
    struct Attempt {
        Bytes bytes;               // as written, checksum included
        const char* kind = "";     // the device command it carries
        AnswerKind answer = AnswerKind::None;
        std::uint64_t request = 0;
        std::uint64_t placement = 0;
        double limitSeconds = 0;   // answer limit, from the first echo
        double writtenAt = 0;      // the first copy; the echo limit runs from here
        double lastCopyAt = 0;
        double firstEchoAt = -1;
        double lastEchoAt = -1;
        int copies = 0;
        int echoes = 0;
        int failedCopies = 0;      // reported as not sent: they bring no echo
        int answers = 0;
        std::function<bool(const Bytes&)> isAnswer;
        bool repeatAsIs = true;
        // Its request is complete: what it still owes holds other messages
        // for one answer limit only.
        bool requestDone = false;
        // Echo limit passed without an echo: given up (the echo box).
        bool givenUp = false;
    };
    // The request whose answer is awaited.
    struct Awaiting {
        const Request* request = nullptr;
        std::uint64_t number = 0;
        std::optional<Bytes> answer;
        bool echoed = false;  // one of its attempts came back from LocoNet
        // Its current attempt took an acknowledgement that could have been
        // another device's: it is asked again.
        bool ambiguous = false;
        // Its current attempt took an acknowledgement while one other
        // device's request owed one too (seen at `tentativeOtherSeenAt`).
        // When that one gets the same acknowledgement, each request has had
        // its own, and they were alike: the request is complete with it.
        std::optional<Bytes> tentative;
        double tentativeOtherSeenAt = -1;
    };

    // False, noted in lastRequestRefused(), when a stop refuses the request.
    bool admitted();
    Attempt* attemptPlaced(std::uint64_t placement);
    Attempt* unechoedAttempt();
    static double echoDeadline(const Attempt& attempt);
    bool copiesMayStillEcho(const Attempt& attempt, double now) const;
    bool owesAnswer(const Attempt& attempt, double now) const;
    bool settled(const Attempt& attempt, double now) const;
    bool mayWrite(const PlacedMessage& placed, const Bytes& bytes, double now, bool& heldByOwedAnswers,
                  bool& heldForForeign) const;
    void forgetAnsweredForeign(double now);
    bool queued(std::uint64_t placement) const;
    void requestDone(std::uint64_t request);
    void settleLedger();
    void startLedgerAlarm();
    void writeWhenFree();
    Bytes withChecksum(const OutgoingMessage& message) const;
    void writeMessage(const Bytes& bytes, std::string_view kind, double pacedLimitSeconds);
    void writeCopy(Attempt& attempt);
    void startEchoAlarm();
    void onEchoDeadline();
    void giveUp(Attempt& attempt);
    bool takeEcho(const Bytes& message);
    bool takeAnswer(AnswerKind kind, const Bytes& message);
    void frame(std::uint8_t byte);
    void decode(const RxSlot& received, int length);

    Clock& clock_;
    SerialPort& port_;
    UserInterface& ui_;
    Waiter waiter_;
    std::function<int()> interfaceType_;
    std::function<int()> requestRetries_;
    std::unique_ptr<Alarm> echoAlarm_;
    std::unique_ptr<Alarm> ledgerAlarm_;
    TrafficObserver* observer_ = nullptr;
    const StopRequest* stop_ = nullptr;
    int closingRequests_ = 0;
    bool lastRequestRefused_ = false;

    // transmit path
    std::deque<PlacedMessage> outgoing_;     // placed, not yet written, in order
    std::deque<double> foreignOwed_;         // when other devices' requests owing an acknowledgement were seen
    std::deque<Attempt> ledger_;             // written, oldest first, until nothing more is owed
    std::uint64_t lastRequest_ = 0;
    std::uint64_t lastPlacement_ = 0;
    // The attempt an exchange waits on stays in the ledger until the exchange
    // ends: its echo and an answer that does not complete it may come in one read.
    std::uint64_t inFlightPlacement_ = 0;
    Awaiting awaiting_;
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

    std::vector<int> locoRequestAddresses_;
    // The header bytes of the handheld's data replies, once two replies bound
    // to our requests in a row carried the same: from then on a 31-byte 0xE5
    // with another header is another device's peer transfer.
    std::optional<MessageHeader> replyHeader_;
    std::optional<MessageHeader> lastBoundReplyHeader_;
    // Limits of the request kinds whose answers came late, since the port was opened.
    std::map<std::string, double, std::less<>> adaptedLimits_;
    void answerCameAfter(Attempt& attempt, double seconds);

    LinkCounters counters_;
};

} // namespace korvo
