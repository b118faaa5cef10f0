#include "loconet/link.h"

#include "text/failure_texts.h"

#include <algorithm>

namespace korvo {

namespace {
// An alarm may fire a moment early; it is started again for the rest.
constexpr double kShortestRestart = 1e-6;

int messageLength(const RxSlot& message)
{
    switch (message[0] & 0xE0) {
    case 0x80: return 2;
    case 0xA0: return 4;
    case 0xC0: return 6;
    default: return message[1];
    }
}

bool checksumValid(const RxSlot& message)
{
    if (!(message[0] & 0x80))
        return false;
    const int length = messageLength(message);
    if (length < 2 || length > static_cast<int>(message.size()))
        return false;
    int sum = 0xFF;
    for (int i = 0; i < length; ++i)
        sum ^= message[static_cast<std::size_t>(i)];
    return sum == 0;
}

// An answer is known by its form: each device answers in one form only, and
// every other message is another device's.
AnswerKind answerKindOf(const RxSlot& message)
{
    if (message[0] == kOpcodeLongAck && message[1] == kLongAckFollowsRequest)
        return AnswerKind::Acknowledgement;
    if (message[0] != kOpcodePeerTransfer)
        return AnswerKind::None;
    if (message[1] == kLongMessageLength)
        return AnswerKind::DataReply;
    if (message[1] == kShortMessageLength) {
        RxSlot unpacked = message;
        unpack_short_message(unpacked);
        if (unpacked[5] == kStationVersionAnswer)
            return AnswerKind::StationVersion;
    }
    return AnswerKind::None;
}

// A request may wait this long to be written (behind the answers owed to
// earlier messages, at most two answer limits) and then for its echo; beyond
// it something is wrong with the event loop, not with the line.
constexpr double kLongestWriteAndEchoSeconds = 30.0;
// The clear-to-send line reports no event; it is looked at this often.
constexpr double kClearToSendPollSeconds = 0.001;

} // namespace

LocoNetLink::LocoNetLink(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& ui,
                         std::function<int()> interfaceType, std::function<int()> requestRetries)
    : clock_(clock), port_(port), ui_(ui), waiter_(clock, pump), interfaceType_(std::move(interfaceType)),
      requestRetries_(std::move(requestRetries)), echoAlarm_(pump.makeAlarm([this] { onEchoDeadline(); })),
      ledgerAlarm_(pump.makeAlarm([this] {
          settleLedger();
          writeWhenFree();
      }))
{
    port_.setTransmitFailureHandler([this] { copyNotSent(); });
}

LocoNetLink::~LocoNetLink() { port_.setTransmitFailureHandler({}); }

Exchanged LocoNetLink::exchange(const Request& request, const std::string& timeoutBoxText)
{
    // One that may not reach the device twice is sent again by its caller, whole.
    const int retries = request.repeatAsIs ? requestRetries() : 0;
    Exchanged result;
    for (int attempt = 0;; ++attempt) {
        // Every request is idempotent, so one whose answer got lost is simply
        // sent again; an answer to any of its attempts completes it.
        result = exchangeOnce(request, attempt > 0);
        if (result || result.status == ExchangeStatus::Refused)
            return result;
        // One that never came back from LocoNet is not sent again: the bus
        // did not take any of its copies, and the echo box has said so.
        if (attempt >= retries || result.status == ExchangeStatus::NotSent)
            break;
        ++counters_.requestRetries;
    }
    // On a silent line the line's own box has said everything.
    if (!timeoutBoxText.empty() && !lineSilent_)
        ui_.messageBox(timeoutBoxText, "Timeout", Buttons::Ok, Icon::Critical);
    return result;
}

Exchanged LocoNetLink::exchangeOnce(const Request& request, bool againOfLast)
{
    Exchanged result;
    result.command = request.message.kind;
    if (!admitted()) {
        result.status = ExchangeStatus::Refused;
        return result;
    }
    if (!againOfLast || awaiting_.number == 0)
        awaiting_ = Awaiting{&request, ++lastRequest_, std::nullopt, false, false, std::nullopt, -1};
    awaiting_.request = &request;
    const std::string_view kind = request.message.kind;
    for (int ask = 0;; ++ask) {
        // The limit may have grown during an earlier attempt: a slow device.
        const double limit = answerLimit(kind, request.limitSeconds);
        awaiting_.ambiguous = false;
        awaiting_.tentative.reset();
        const std::uint64_t placement = ++lastPlacement_;
        inFlightPlacement_ = placement;
        outgoing_.push_back(PlacedMessage{request.message, request.answer, awaiting_.number, limit, placement,
                                          request.isAnswer, request.repeatAsIs});
        writeWhenFree();

        // Until the echo: the answer limit runs from it, as the device cannot
        // answer what it has not seen yet.
        double echoedAt = -1;
        const auto echoedOrGone = [&] {
            if (awaiting_.answer)
                return true;
            if (queued(placement))
                return false;
            const Attempt* attempt = attemptPlaced(placement);
            if (attempt && attempt->echoes > 0)
                echoedAt = attempt->firstEchoAt;
            return !attempt || attempt->echoes > 0 || attempt->givenUp;
        };
        const bool echoed = waiter_.waitFor(kLongestWriteAndEchoSeconds, echoedOrGone) &&
                            (awaiting_.answer || echoedAt >= 0);
        if (!echoed) {
            std::erase_if(outgoing_, [placement](const PlacedMessage& m) { return m.placement == placement; });
            result.status = ExchangeStatus::NotSent;
            break;
        }
        const auto answeredOrAmbiguous = [this] { return awaiting_.answer.has_value() || awaiting_.ambiguous; };
        const auto limitNow = [&] { return answerLimit(kind, limit); };
        if (!answeredOrAmbiguous() && !waiter_.waitSince(echoedAt, limitNow(), answeredOrAmbiguous)) {
            result.status = ExchangeStatus::NoAnswer;
            break;
        }
        if (awaiting_.answer) {
            result.status = ExchangeStatus::Answered;
            result.answer = *awaiting_.answer;
            break;
        }
        // Its acknowledgement may have been another device's: every request
        // is asked again as it is (a repeat does what the first one did),
        // once the other device's request is settled.
        if (ask >= kAskedAgainAfterForeign || !admitted()) {
            result.status = ExchangeStatus::NoAnswer;
            break;
        }
        ++counters_.askedAgain;
    }
    // The request is over: answers still owed to it are dropped when they come.
    awaiting_.request = nullptr;
    awaiting_.answer.reset();
    awaiting_.ambiguous = false;
    awaiting_.tentative.reset();
    if (result) {
        requestDone(awaiting_.number);
        awaiting_.number = 0;
    }
    inFlightPlacement_ = 0;
    settleLedger();
    return result;
}

void LocoNetLink::requestDone(std::uint64_t request)
{
    for (auto& attempt : ledger_) {
        if (attempt.request == request)
            attempt.requestDone = true;
    }
}

bool LocoNetLink::queued(std::uint64_t placement) const
{
    return std::any_of(outgoing_.begin(), outgoing_.end(),
                       [placement](const PlacedMessage& m) { return m.placement == placement; });
}

int LocoNetLink::requestRetries() const { return std::max(0, requestRetries_()); }

double LocoNetLink::answerLimit(std::string_view kind, double requestLimit) const
{
    const auto it = adaptedLimits_.find(kind);
    return it == adaptedLimits_.end() ? requestLimit : std::max(requestLimit, it->second);
}

// An answer after its attempt's limit: the device is slower than the limit
// assumes. Its kind gets twice the slowest answer as its limit, also for the
// attempts still in the ledger, so that what they owe holds other messages
// as long as it may still come.
void LocoNetLink::answerCameAfter(Attempt& attempt, double seconds)
{
    if (!(seconds > attempt.limitSeconds) || attempt.kind[0] == '\0')
        return;
    const double limit = std::min(kLongestAdaptedLimitSeconds, 2 * seconds);
    double& adapted = adaptedLimits_[attempt.kind];
    adapted = std::max(adapted, limit);
    ++counters_.limitsAdapted;
    for (auto& owed : ledger_) {
        if (std::string_view(owed.kind) == attempt.kind)
            owed.limitSeconds = std::max(owed.limitSeconds, adapted);
    }
}

std::vector<int> LocoNetLink::locoRequestAddressesFrom(int first) const
{
    if (first < 0 || first >= static_cast<int>(locoRequestAddresses_.size()))
        return {};
    return std::vector<int>(locoRequestAddresses_.begin() + first, locoRequestAddresses_.end());
}

bool LocoNetLink::admitted()
{
    // The one place where a stop takes effect: what is on its way ends
    // normally, nothing new starts.
    lastRequestRefused_ = stopRequested() && closingRequests_ == 0;
    // Nothing reaches LocoNet: a request would only wait for its time-out.
    return !lastRequestRefused_ && !lineSilent_;
}

void LocoNetLink::portOpened()
{
    // What went out over the port before is no longer on its way.
    ledger_.clear();
    foreignOwed_.clear();
    // Another handheld may answer on this opening.
    replyHeader_.reset();
    lastBoundReplyHeader_.reset();
    adaptedLimits_.clear();
    ledgerAlarm_->stop();
    echoAlarm_->stop();
    portOpenedSeen_ = true;
    echoSeen_ = false;
    lineSilent_ = false;
}

void LocoNetLink::place(const OutgoingMessage& message, AnswerKind answer, double limitSeconds)
{
    if (!admitted())
        return;
    // Behind what is placed already: nothing placed is lost.
    outgoing_.push_back(PlacedMessage{message, answer, 0, limitSeconds, ++lastPlacement_, {}, true});
    writeWhenFree();
}

Bytes LocoNetLink::withChecksum(const OutgoingMessage& message) const
{
    const auto count = static_cast<std::size_t>(message.lastIndex + 1);
    Bytes bytes(message.bytes.begin(), message.bytes.begin() + static_cast<std::ptrdiff_t>(count));
    std::uint8_t checksum = 0xFF;
    for (const auto b : bytes)
        checksum ^= b;
    bytes.push_back(checksum);
    return bytes;
}

// --- the ledger ---------------------------------------------------------

LocoNetLink::Attempt* LocoNetLink::attemptPlaced(std::uint64_t placement)
{
    for (auto& attempt : ledger_) {
        if (attempt.placement == placement)
            return &attempt;
    }
    return nullptr;
}

LocoNetLink::Attempt* LocoNetLink::unechoedAttempt()
{
    // Nothing is written while a message is unechoed, so only the newest can be.
    if (ledger_.empty() || ledger_.back().echoes > 0 || ledger_.back().givenUp)
        return nullptr;
    return &ledger_.back();
}

// Each copy has the echo limit from its own write: a copy written 1.2 s after
// the first one may come back up to 3.2 s after it, behind the others, and
// brings an answer of its own. Copies given up may still be held by a busy
// bus: nothing different is written before them for one further echo limit.
double LocoNetLink::echoDeadline(const Attempt& attempt)
{
    return std::max(attempt.writtenAt + (attempt.givenUp ? 2 : 1) * kEchoTimeoutSeconds,
                    attempt.lastCopyAt + kEchoTimeoutSeconds);
}

bool LocoNetLink::copiesMayStillEcho(const Attempt& attempt, double now) const
{
    return attempt.echoes + attempt.failedCopies < attempt.copies && !(now > echoDeadline(attempt));
}

// An attempt whose answer limit expired unanswered stays owed for one further
// limit: an answer held back by a busy bus or a slow device may still come.
// Once its request is complete (by another attempt), one limit is enough:
// the answers it could still bring would only delay the next request.
bool LocoNetLink::owesAnswer(const Attempt& attempt, double now) const
{
    const double limits = attempt.requestDone ? 1 : 2;
    return attempt.answer != AnswerKind::None && attempt.answers < attempt.echoes &&
           !(now - attempt.lastEchoAt > limits * attempt.limitSeconds);
}

bool LocoNetLink::settled(const Attempt& attempt, double now) const
{
    // One that never came back is given up by its echo alarm, with the box.
    if (attempt.echoes == 0 && !attempt.givenUp)
        return false;
    return !copiesMayStillEcho(attempt, now) && !owesAnswer(attempt, now);
}

bool LocoNetLink::mayWrite(const PlacedMessage& placed, const Bytes& bytes, double now, bool& heldByOwedAnswers,
                           bool& heldForForeign) const
{
    heldByOwedAnswers = false;
    heldForForeign = false;
    for (const auto& attempt : ledger_) {
        if (settled(attempt, now))
            continue;
        if (attempt.echoes == 0)
            return false;
        // Another attempt of the same message may go; a different message
        // would be taken for the owed one's answer.
        if (attempt.bytes != bytes) {
            heldByOwedAnswers = true;
            return false;
        }
    }
    // An acknowledgement does not say whose it is: one that another device's
    // request still owes would be taken for ours.
    if (placed.answer == AnswerKind::Acknowledgement && !foreignOwed_.empty()) {
        heldForForeign = true;
        return false;
    }
    return true;
}

void LocoNetLink::forgetAnsweredForeign(double now)
{
    while (!foreignOwed_.empty() && now - foreignOwed_.front() > kForeignAnswerSeconds) {
        // The other request got no acknowledgement: the one ours took may
        // have been its.
        if (awaiting_.tentative && foreignOwed_.front() == awaiting_.tentativeOtherSeenAt) {
            awaiting_.tentative.reset();
            awaiting_.ambiguous = true;
        }
        foreignOwed_.pop_front();
    }
}

void LocoNetLink::settleLedger()
{
    // A paced write lets events run; the attempt it writes stays where it is.
    if (writing_)
        return;
    const double now = clock_.seconds();
    std::erase_if(ledger_, [&](const Attempt& attempt) {
        return attempt.placement != inFlightPlacement_ && settled(attempt, now);
    });
    forgetAnsweredForeign(now);
    startLedgerAlarm();
}

void LocoNetLink::startLedgerAlarm()
{
    double next = -1;
    const auto consider = [&next](double at) { next = next < 0 ? at : std::min(next, at); };
    const double now = clock_.seconds();
    for (const auto& attempt : ledger_) {
        if (copiesMayStillEcho(attempt, now))
            consider(echoDeadline(attempt));
        if (owesAnswer(attempt, now))
            consider(attempt.lastEchoAt + (attempt.requestDone ? 1 : 2) * attempt.limitSeconds);
    }
    if (!foreignOwed_.empty())
        consider(foreignOwed_.front() + kForeignAnswerSeconds);
    if (next < 0)
        ledgerAlarm_->stop();
    else
        ledgerAlarm_->start(std::max(next - now, 0.0) + kShortestRestart);
}

bool LocoNetLink::transmitting() const
{
    return !outgoing_.empty() ||
           (!ledger_.empty() && ledger_.back().echoes == 0 && !ledger_.back().givenUp);
}

// --- transmit path ------------------------------------------------------

void LocoNetLink::writeWhenFree()
{
    if (writing_ || outgoing_.empty())
        return;
    settleLedger();
    const double now = clock_.seconds();
    PlacedMessage& placed = outgoing_.front();
    const Bytes bytes = withChecksum(placed.message);
    bool heldByOwedAnswers = false;
    bool heldForForeign = false;
    if (!mayWrite(placed, bytes, now, heldByOwedAnswers, heldForForeign)) {
        if (heldByOwedAnswers && !placed.held) {
            placed.held = true;
            ++counters_.waitsForOwedAnswers;
        }
        if (heldForForeign && !placed.heldForForeign) {
            placed.heldForForeign = true;
            ++counters_.waitsForForeignAnswers;
        }
        return;
    }
    writing_ = true;
    Attempt attempt;
    attempt.bytes = bytes;
    attempt.kind = placed.message.kind;
    attempt.answer = placed.answer;
    attempt.request = placed.request;
    attempt.limitSeconds = placed.limitSeconds;
    attempt.placement = placed.placement;
    attempt.isAnswer = std::move(placed.isAnswer);
    attempt.repeatAsIs = placed.repeatAsIs;
    attempt.copies = 1;
    attempt.writtenAt = attempt.lastCopyAt = now;
    const std::uint64_t placement = attempt.placement;
    ledger_.push_back(std::move(attempt));
    outgoing_.pop_front();
    writeMessage(bytes, ledger_.back().kind, kPacedWriteLimitSeconds);
    if (Attempt* written = attemptPlaced(placement)) {
        // Taken after the write: a paced write's duration does not count.
        written->writtenAt = written->lastCopyAt = clock_.seconds();
        startEchoAlarm();
    }
    writing_ = false;
    settleLedger();
}

void LocoNetLink::writeCopy(Attempt& attempt)
{
    writing_ = true;
    const Bytes bytes = attempt.bytes;
    const char* kind = attempt.kind;
    const std::uint64_t placement = attempt.placement;
    const double echoLimitAt = attempt.writtenAt + kEchoTimeoutSeconds;
    // Counted before the write: the first copy's echo may come while a paced write lets events run.
    ++attempt.copies;
    ++counters_.echoResends;
    writeMessage(bytes, kind, std::min(kPacedWriteLimitSeconds, echoLimitAt - clock_.seconds()));
    if (Attempt* written = attemptPlaced(placement))
        written->lastCopyAt = clock_.seconds();
    writing_ = false;
    settleLedger();
    // Its echo may have come during a paced write, and the next message been placed.
    writeWhenFree();
}

void LocoNetLink::startEchoAlarm()
{
    const Attempt* attempt = unechoedAttempt();
    if (!attempt) {
        echoAlarm_->stop();
        return;
    }
    double next = attempt->writtenAt + kEchoTimeoutSeconds;
    if (attempt->repeatAsIs && attempt->copies <= kEchoResends)
        next = std::min(next, attempt->lastCopyAt + kEchoResendSeconds);
    echoAlarm_->start(std::max(next - clock_.seconds(), kShortestRestart));
}

void LocoNetLink::writeMessage(const Bytes& bytes, std::string_view kind, double pacedLimitSeconds)
{
    if (interfaceType_() == 1) {
        // The command station's serial interface tells by CTS when it can take a byte.
        const double start = clock_.seconds();
        for (const std::uint8_t byte : bytes) {
            if (!waiter_.pollSince(start, pacedLimitSeconds, kClearToSendPollSeconds,
                                   [this] { return port_.clearToSend(); }))
                break;
            port_.write(Bytes{byte});
        }
    } else {
        port_.write(bytes);
    }
    if (observer_)
        observer_->messageWritten(clock_.seconds(), bytes, kind);
}

void LocoNetLink::onEchoDeadline()
{
    // A paced write starts the alarm again when it is done.
    Attempt* attempt = unechoedAttempt();
    if (!attempt || writing_)
        return;
    const double now = clock_.seconds();
    if (!(now - attempt->writtenAt > kEchoTimeoutSeconds)) {
        if (attempt->repeatAsIs && attempt->copies <= kEchoResends && now - attempt->lastCopyAt >= kEchoResendSeconds)
            writeCopy(*attempt);
        startEchoAlarm();
        return;
    }
    giveUp(*attempt);
}

void LocoNetLink::giveUp(Attempt& attempt)
{
    // The message and whatever was placed behind it are given up.
    ++counters_.echoTimeouts;
    echoAlarm_->stop();
    attempt.givenUp = true;
    outgoing_.clear();
    settleLedger();
    // One that is not repeated as it is goes again, whole, through its
    // caller, which says so if that fails too.
    if (!attempt.repeatAsIs && (echoSeen_ || !portOpenedSeen_))
        return;
    inEchoBox_ = true;
    if (echoSeen_ || !portOpenedSeen_) {
        reportNotSent();
    } else {
        // Not one message has come back since the port was opened: the run
        // cannot get anywhere, and a box per request would only repeat this one.
        lineSilent_ = true;
        ui_.messageBox(lineSilentPrompt(PortPlace{port_.displayName(), port_.isNetworkPort()}), kLineSilentTitle,
                       Buttons::Ok, Icon::Critical);
    }
    inEchoBox_ = false;
}

void LocoNetLink::reportNotSent()
{
    const bool inBox = inEchoBox_;
    inEchoBox_ = true;
    ui_.messageBox("Message kann nicht gesendet werden!", "LocoNet Fehler", Buttons::Ok, Icon::Critical);
    inEchoBox_ = inBox;
}

void LocoNetLink::copyNotSent()
{
    ++counters_.copiesNotSent;
    // The port reports its copies in the order they were written: the report
    // is for the oldest copy neither echoed nor reported yet.
    const double now = clock_.seconds();
    Attempt* attempt = nullptr;
    for (auto& candidate : ledger_) {
        if (candidate.echoes + candidate.failedCopies < candidate.copies) {
            attempt = &candidate;
            break;
        }
    }
    if (!attempt)
        return;
    ++attempt->failedCopies;
    // A copy of a message already echoed: it will not come back either. A
    // paced write in progress starts the echo alarm when it is done.
    if (attempt != unechoedAttempt() || writing_) {
        settleLedger();
        return;
    }
    if (attempt->copies <= kEchoResends && !(now - attempt->writtenAt > kEchoTimeoutSeconds)) {
        writeCopy(*attempt);
        startEchoAlarm();
    } else if (attempt->failedCopies >= attempt->copies) {
        giveUp(*attempt);
    }
}

// --- receive path -------------------------------------------------------

void LocoNetLink::receiveWaitingBytes()
{
    // The paced write lets events run; the outer call reads what comes meanwhile.
    if (receiving_)
        return;
    receiving_ = true;
    while (port_.isOpen() && port_.bytesAvailable() > 0) {
        const Bytes bytes = port_.read(0);
        if (bytes.empty())
            break;
        for (const std::uint8_t b : bytes)
            frame(b);
    }
    receiving_ = false;
    writeWhenFree();
}

void LocoNetLink::discardReceived() { framing_ = false; }

void LocoNetLink::frame(std::uint8_t b)
{
    if (b & 0x80) {
        framing_ = true;
        framePos_ = -1;
        frame_.fill(0);
        switch (b & 0xE0) {
        case 0x80: frameLength_ = 2; break;
        case 0xA0: frameLength_ = 4; break;
        case 0xC0: frameLength_ = 6; break;
        default: frameLength_ = -1; break;
        }
    }
    if (!framing_)
        return;
    ++framePos_;
    if (framePos_ == 1 && frameLength_ == -1) {
        frameLength_ = b;
        if (frameLength_ < 2 || frameLength_ > static_cast<int>(frame_.size())) {
            framing_ = false;
            return;
        }
    }
    frame_[static_cast<std::size_t>(framePos_)] = b;
    if (framePos_ == frameLength_ - 1) {
        framing_ = false;
        decode(frame_, frameLength_);
    }
}

void LocoNetLink::decode(const RxSlot& received, int length)
{
    const Bytes message(received.begin(), received.begin() + length);
    if (observer_)
        observer_->messageReceived(clock_.seconds(), message);
    // A corrupted message must neither end a transmission nor become an
    // answer (it could decide the handheld variant or land in its configuration).
    if (!checksumValid(received)) {
        ++counters_.checksumErrors;
        return;
    }
    if (received[0] == kOpcodeBusy)
        return;
    ++counters_.messagesDecoded;
    if (takeEcho(message))
        return;
    ++counters_.messagesFromDevices;
    if (received[0] == kOpcodeRequest) {
        // Another device's request: the acknowledgement it may bring is not ours.
        ++counters_.foreignRequests;
        foreignOwed_.push_back(clock_.seconds());
        startLedgerAlarm();
        return;
    }
    if (const AnswerKind kind = answerKindOf(received); kind != AnswerKind::None && takeAnswer(kind, message))
        return;
    if (received[0] == kOpcodeLocoRequest)
        locoRequestAddresses_.push_back(received[1] * 128 + received[2]);
    // Owed by nothing: a device's own message (the station's confirmation)
    // for the awaited request, once that has come back from LocoNet.
    if (awaiting_.request && !awaiting_.answer && awaiting_.request->otherMessage && awaiting_.echoed &&
        awaiting_.request->otherMessage(message)) {
        ++counters_.answersTaken;
        awaiting_.answer = message;
    }
}

// The copies of a message leave LocoNet in the order they were written, and
// before anything written after them; one that has not come back within the
// echo limit is lost.
bool LocoNetLink::takeEcho(const Bytes& message)
{
    const double now = clock_.seconds();
    for (auto& attempt : ledger_) {
        if (!copiesMayStillEcho(attempt, now) || attempt.bytes != message)
            continue;
        echoSeen_ = true;
        if (++attempt.echoes == 1)
            attempt.firstEchoAt = now;
        if (awaiting_.request && attempt.request == awaiting_.number)
            awaiting_.echoed = true;
        else
            ++counters_.extraCopiesEchoed;
        attempt.lastEchoAt = now;
        startEchoAlarm();
        settleLedger();
        return true;
    }
    return false;
}

// An answer belongs to the oldest attempt that owes one of its kind and takes
// it as an answer; it completes the awaited request only when that attempt is
// one of its own. An acknowledgement that another device's request may owe as
// well completes nothing: the attempt takes it (it may be its own), and its
// request is asked again. One that only other devices' requests owe is theirs.
bool LocoNetLink::takeAnswer(AnswerKind kind, const Bytes& message)
{
    const double now = clock_.seconds();
    forgetAnsweredForeign(now);
    MessageHeader header{};
    if (kind == AnswerKind::DataReply) {
        std::copy_n(message.begin() + 2, header.size(), header.begin());
        if (replyHeader_ && header != *replyHeader_)
            return false;
    }
    const bool foreignOwesOne = kind == AnswerKind::Acknowledgement && !foreignOwed_.empty();
    for (auto& attempt : ledger_) {
        if (attempt.answer != kind || !owesAnswer(attempt, now) || (attempt.isAnswer && !attempt.isAnswer(message)))
            continue;
        ++attempt.answers;
        answerCameAfter(attempt, now - attempt.lastEchoAt);
        const bool awaited = awaiting_.request && attempt.request == awaiting_.number && !awaiting_.answer;
        if (foreignOwesOne) {
            ++counters_.ambiguousAnswers;
            if (awaited && attempt.placement == inFlightPlacement_) {
                if (foreignOwed_.size() == 1 && !awaiting_.tentative) {
                    awaiting_.tentative = message;
                    awaiting_.tentativeOtherSeenAt = foreignOwed_.front();
                } else {
                    awaiting_.tentative.reset();
                    awaiting_.ambiguous = true;
                }
            }
        } else if (awaited) {
            ++counters_.answersTaken;
            const auto& completes = awaiting_.request->completes;
            if (!completes || completes(message))
                awaiting_.answer = message;
            if (kind == AnswerKind::DataReply && !replyHeader_) {
                if (lastBoundReplyHeader_ == header)
                    replyHeader_ = header;
                lastBoundReplyHeader_ = header;
            }
        } else {
            ++counters_.answersDropped;
        }
        settleLedger();
        return true;
    }
    if (foreignOwesOne) {
        const double seenAt = foreignOwed_.front();
        foreignOwed_.pop_front();
        if (awaiting_.tentative && seenAt == awaiting_.tentativeOtherSeenAt) {
            // Both requests have had an acknowledgement; alike, ours is known.
            const Bytes tentative = *awaiting_.tentative;
            awaiting_.tentative.reset();
            const auto& completes = awaiting_.request->completes;
            if (tentative == message && foreignOwed_.empty() && (!completes || completes(tentative))) {
                ++counters_.answersTaken;
                awaiting_.answer = tentative;
            } else {
                awaiting_.ambiguous = true;
            }
        }
        settleLedger();
        writeWhenFree();
        return true;
    }
    ++counters_.answersDropped;
    return false;
}

} // namespace korvo
