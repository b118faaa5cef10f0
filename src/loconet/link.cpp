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

AnswerKind answerKindOf(const RxSlot& message)
{
    if (message[0] == kOpcodeLongAck && message[1] == kLongAckFollowsRequest)
        return AnswerKind::Acknowledgement;
    if (message[0] == kOpcodePeerTransfer)
        return message[1] == kShortMessageLength ? AnswerKind::StationVersion : AnswerKind::DataReply;
    return AnswerKind::None;
}

AnswerKind answerTo(Awaited awaited)
{
    switch (awaited) {
    case Awaited::Acceptance:
    case Awaited::UpdateModeEntry:
    case Awaited::AnyAcknowledgement: return AnswerKind::Acknowledgement;
    case Awaited::DeviceData: return AnswerKind::DataReply;
    case Awaited::StationVersion: return AnswerKind::StationVersion;
    }
    return AnswerKind::None;
}

} // namespace

LocoNetLink::LocoNetLink(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& ui,
                         std::function<int()> interfaceType,
                         std::function<std::array<std::uint8_t, 11>()> entryKey,
                         std::function<int()> requestRetries)
    : clock_(clock), port_(port), ui_(ui), waiter_(clock, pump), interfaceType_(std::move(interfaceType)),
      entryKey_(std::move(entryKey)), requestRetries_(std::move(requestRetries)),
      echoAlarm_(pump.makeAlarm([this] { onEchoDeadline(); }))
{
    port_.setTransmitFailureHandler([this] { copyNotSent(); });
}

LocoNetLink::~LocoNetLink() { port_.setTransmitFailureHandler({}); }

bool LocoNetLink::exchange(const OutgoingMessage& message, Awaited awaited, double limitSeconds,
                           const std::string& timeoutBoxText, int replyOffset)
{
    const int retries = std::max(0, requestRetries_());
    for (int attempt = 0;; ++attempt) {
        if (exchangeOnce(message, awaited, limitSeconds, replyOffset))
            return true;
        if (lastRequestRefused_)
            return false;
        // Every request is idempotent, so one whose answer got lost is simply
        // sent again. One that never came back from LocoNet is not: the bus
        // did not take any of its copies, and the echo box has said so.
        if (attempt >= retries || lastEchoed_ < lastPlaced_)
            break;
        ++counters_.requestRetries;
    }
    // On a silent line the line's own box has said everything.
    if (!timeoutBoxText.empty() && !lineSilent_)
        ui_.messageBox(timeoutBoxText, "Timeout", Buttons::Ok, Icon::Critical);
    return false;
}

bool LocoNetLink::exchangeOnce(const OutgoingMessage& message, Awaited awaited, double limitSeconds, int replyOffset)
{
    if (!admitted())
        return false;
    preset(awaited, replyOffset);
    const double placedAt = clock_.seconds();
    place(message, answerTo(awaited));
    return waiter_.waitSince(placedAt, limitSeconds, [&] { return arrived(awaited); });
}

void LocoNetLink::preset(Awaited awaited, int replyOffset)
{
    switch (awaited) {
    case Awaited::Acceptance:
        AckCode_ = 0;
        break;
    case Awaited::UpdateModeEntry:
        AckCode_ = -1;
        StationBootState_ = -1;
        break;
    case Awaited::AnyAcknowledgement:
        StationBootState_ = 0;
        AckCode_ = -1;
        break;
    case Awaited::DeviceData:
        ReplyReceived_ = 0;
        ReplyOffset_ = replyOffset;
        break;
    case Awaited::StationVersion:
        StationVersion_ = -1;
        break;
    }
}

bool LocoNetLink::arrived(Awaited awaited) const
{
    switch (awaited) {
    case Awaited::Acceptance: return AckCode_ == kAckAccepted;
    case Awaited::UpdateModeEntry:
        return AckCode_ == kAckUpdateModeOn || (AckCode_ == kAckAccepted && StationBootState_ == 1);
    case Awaited::AnyAcknowledgement: return AckCode_ != -1;
    case Awaited::DeviceData: return ReplyReceived_ == 1;
    case Awaited::StationVersion: return StationVersion_ != -1;
    }
    return false;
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
    portOpenedSeen_ = true;
    echoSeen_ = false;
    lineSilent_ = false;
}

void LocoNetLink::place(const OutgoingMessage& message, AnswerKind answer)
{
    if (!admitted())
        return;
    outgoing_ = PlacedMessage{message, answer, ++lastPlaced_};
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

void LocoNetLink::writeWhenFree()
{
    if (writing_ || inFlight_ || !outgoing_)
        return;
    writing_ = true;
    const Bytes bytes = withChecksum(outgoing_->message);
    const char* kind = outgoing_->message.kind;
    inFlight_ = WrittenMessage{bytes, kind, outgoing_->answer, outgoing_->number};
    inFlight_->copies = 1;
    outgoing_.reset();
    writeMessage(bytes, kind, kPacedWriteLimitSeconds);
    if (inFlight_) {
        // Taken after the write: a paced write's duration does not count.
        inFlight_->writtenAt = inFlight_->lastCopyAt = clock_.seconds();
        startEchoAlarm();
    }
    writing_ = false;
}

void LocoNetLink::writeCopy()
{
    writing_ = true;
    const Bytes bytes = inFlight_->bytes;
    const char* kind = inFlight_->kind;
    const double echoLimitAt = inFlight_->writtenAt + kEchoTimeoutSeconds;
    // Counted before the write: the first copy's echo may come while a paced write lets events run.
    ++inFlight_->copies;
    ++counters_.echoResends;
    writeMessage(bytes, kind, std::min(kPacedWriteLimitSeconds, echoLimitAt - clock_.seconds()));
    if (inFlight_)
        inFlight_->lastCopyAt = clock_.seconds();
    writing_ = false;
    // Its echo may have come during a paced write, and the next message been placed.
    writeWhenFree();
}

void LocoNetLink::startEchoAlarm()
{
    double next = inFlight_->writtenAt + kEchoTimeoutSeconds;
    if (inFlight_->copies <= kEchoResends)
        next = std::min(next, inFlight_->lastCopyAt + kEchoResendSeconds);
    echoAlarm_->start(std::max(next - clock_.seconds(), kShortestRestart));
}

void LocoNetLink::writeMessage(const Bytes& bytes, std::string_view kind, double pacedLimitSeconds)
{
    if (interfaceType_() == 1) {
        // The command station's serial interface tells by CTS when it can take a byte.
        const double start = clock_.seconds();
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (clock_.seconds() - start > pacedLimitSeconds)
                break;
            waiter_.pump().runPending();
            if (!port_.clearToSend())
                continue;
            port_.write(Bytes{bytes[i]});
            ++i;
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
    if (!inFlight_ || writing_)
        return;
    const double now = clock_.seconds();
    if (!(now - inFlight_->writtenAt > kEchoTimeoutSeconds)) {
        if (inFlight_->copies <= kEchoResends && now - inFlight_->lastCopyAt >= kEchoResendSeconds)
            writeCopy();
        if (inFlight_)
            startEchoAlarm();
        return;
    }
    giveUpInFlight();
}

void LocoNetLink::giveUpInFlight()
{
    // The message and whatever was placed behind it are given up.
    ++counters_.echoTimeouts;
    echoAlarm_->stop();
    inFlight_.reset();
    outgoing_.reset();
    inEchoBox_ = true;
    if (echoSeen_ || !portOpenedSeen_) {
        ui_.messageBox("Message kann nicht gesendet werden!", "LocoNet Fehler", Buttons::Ok, Icon::Critical);
    } else {
        // Not one message has come back since the port was opened: the run
        // cannot get anywhere, and a box per request would only repeat this one.
        lineSilent_ = true;
        ui_.messageBox(lineSilentPrompt(PortPlace{port_.displayName(), port_.isNetworkPort()}), kLineSilentTitle,
                       Buttons::Ok, Icon::Critical);
    }
    inEchoBox_ = false;
}

void LocoNetLink::copyNotSent()
{
    ++counters_.copiesNotSent;
    if (!inFlight_) {
        // A copy of a message already echoed: it will not come back either.
        if (echoedEarlier_ && ++echoedEarlier_->echoedCopies >= echoedEarlier_->copies)
            echoedEarlier_.reset();
        return;
    }
    ++inFlight_->failedCopies;
    // A paced write in progress starts the alarm when it is done.
    if (writing_)
        return;
    if (inFlight_->copies <= kEchoResends) {
        writeCopy();
        if (inFlight_)
            startEchoAlarm();
    } else if (inFlight_->failedCopies >= inFlight_->copies) {
        giveUpInFlight();
    }
}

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
    if (observer_)
        observer_->messageReceived(clock_.seconds(), Bytes(received.begin(), received.begin() + length));
    // A corrupted message must neither end a transmission nor become a reply
    // value (it could decide the handheld variant or land in its configuration).
    if (!checksumValid(received)) {
        ++counters_.checksumErrors;
        return;
    }
    if (received[0] == kOpcodeBusy)
        return;
    ++counters_.messagesDecoded;
    if (answerTaken(answerKindOf(received))) {
        // Decoding unpacks in place; the echo is compared with the bytes as received.
        RxSlot message = received;
        switch (message[0]) {
        case kOpcodeLongAck:
            if (LastRequestOpcode_ == kOpcodeRequest && message[1] == kLongAckFollowsRequest)
                AckCode_ = message[2];
            break;
        case kOpcodePeerTransfer:
            decode_peer_transfer(message);
            break;
        case kOpcodeLocoRequest:
            LocoRequestAddress_ = message[1] * 128 + message[2];
            break;
        default:
            break;
        }
    }
    if (!recogniseEcho(received, length))
        ++counters_.messagesFromDevices;
}

// An answer counts only when it can be the answer to the latest message: that
// message has come back from LocoNet (before, the answer is to an earlier one,
// or to a copy whose echo got lost and that is written again), and it is not
// the answer to an extra copy of a message written again after all.
bool LocoNetLink::answerTaken(AnswerKind kind)
{
    if (kind == AnswerKind::None)
        return true;
    int& extra = extraAnswers_[static_cast<std::size_t>(kind)];
    if (extra == 0 && !inFlight_)
        return true;
    if (extra > 0)
        --extra;
    ++counters_.answersDropped;
    return false;
}

bool LocoNetLink::recogniseEcho(const RxSlot& received, int length)
{
    const auto sameAs = [&](const WrittenMessage& written) {
        return written.bytes.size() == static_cast<std::size_t>(length) &&
               std::equal(written.bytes.begin(), written.bytes.end(), received.begin());
    };
    // The copies of an earlier message left LocoNet before anything written
    // after them; one that has not come back within the echo limit is lost.
    if (echoedEarlier_ && sameAs(*echoedEarlier_) &&
        !(clock_.seconds() - echoedEarlier_->writtenAt > kEchoTimeoutSeconds)) {
        ++counters_.extraCopiesEchoed;
        if (echoedEarlier_->answer != AnswerKind::None)
            ++extraAnswers_[static_cast<std::size_t>(echoedEarlier_->answer)];
        if (++echoedEarlier_->echoedCopies >= echoedEarlier_->copies)
            echoedEarlier_.reset();
        return true;
    }
    if (!inFlight_ || !sameAs(*inFlight_))
        return false;
    const int opcode = inFlight_->bytes[0];
    if (opcode == 0xB0 || opcode == 0xBC || opcode == kOpcodeLocoRequest || opcode == kOpcodeRequest)
        LastRequestOpcode_ = opcode;
    lastEchoed_ = inFlight_->number;
    echoSeen_ = true;
    inFlight_->echoedCopies = 1;
    echoedEarlier_.reset();
    if (inFlight_->copies > 1)
        echoedEarlier_ = std::move(inFlight_);
    inFlight_.reset();
    echoAlarm_->stop();
    return true;
}

void LocoNetLink::decode_peer_transfer(RxSlot& m)
{
    if (StationBootState_ == -1) {
        const auto key = entryKey_();
        const int expected[][2] = {{0, kOpcodePeerTransfer}, {1, kLongMessageLength},
                                   {2, kStationConfirmHeader[0]}, {3, kStationConfirmHeader[1]},
                                   {4, kStationConfirmHeader[2]}, {5, 0x70},
                                   {7, key[0]}, {8, key[1]}, {9, key[2]}, {10, 0x70}, {11, 0}, {12, 0},
                                   {13, 0}, {14, 0}, {15, 0x30}, {16, key[3]}, {17, key[4]}, {18, key[5]},
                                   {19, key[6]}, {20, 0x70}, {21, key[7]}, {22, key[8]}, {23, key[9]},
                                   {24, key[10]}, {25, 0}};
        bool matches = true;
        for (const auto& [position, value] : expected)
            matches = matches && m[static_cast<std::size_t>(position)] == value;
        if (matches)
            StationBootState_ = 1;
    }
    if (m[1] == kShortMessageLength) {
        unpack_short_message(m);
        if (m[5] == kStationVersionAnswer) {
            long long version = 0;
            for (std::size_t i = 7; i <= 11; ++i)
                version = version * 100 + ((m[i] >> 4) & 0x0F) * 10 + (m[i] & 0x0F);
            StationVersion_ = version;
        }
        return;
    }
    unpack_long_message(m);
    std::array<std::uint8_t, 20> data{};
    for (int k = 0; k < 20; ++k)
        data[static_cast<std::size_t>(k)] = m[static_cast<std::size_t>(longDataPosition(k))];
    // A reply that would run past the end of DevData is dropped, not stored.
    if (!DevData_.store(ReplyOffset_, data)) {
        ++counters_.oversizedDataReplies;
        return;
    }
    ReplyReceived_ = 1;
}

} // namespace korvo
