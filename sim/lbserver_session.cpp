/*
 * Plays a LocoNet server towards one client. SEND lines become messages for the bus, and bus
 * messages go back as RECEIVE lines. handleLine answers as the chosen order demands and queues
 * each accepted message in pending_; fromBus later finds the echo in that queue and decides
 * whether to pass it on and whether "SENT OK" goes with it.
 */
#include "lbserver_session.h"

#include <algorithm>

namespace korvo::sim {

bool parseLbServerOrder(const std::string& text, LbServerOrder& order)
{
    if (text == "echo-then-sent")
        order = LbServerOrder::EchoThenSent;
    else if (text == "sent-first")
        order = LbServerOrder::SentFirst;
    else if (text == "own-echo-first")
        order = LbServerOrder::OwnEchoFirst;
    else
        return false;
    return true;
}

LbServerSession::LbServerSession(const LbServerBehaviour& behaviour, std::function<void(const Bytes&)> toClient,
                                 std::function<void(const Bytes&)> toBus)
    : behaviour_(behaviour), toClient_(std::move(toClient)), toBus_(std::move(toBus))
{
}

void LbServerSession::start() { write("VERSION korvoupd-sim LocoNet server\r\n"); }

void LbServerSession::write(const std::string& text) { toClient_(Bytes(text.begin(), text.end())); }

void LbServerSession::fromClient(const Bytes& chunk)
{
    lines_.feed(chunk, [this](std::string_view line) { handleLine(line); });
}

void LbServerSession::handleLine(std::string_view line)
{
    constexpr std::string_view kSend = "SEND ";
    Bytes message;
    // The prefix is compared first, so the second substr starts inside the line or at its end and
    // cannot throw. Lines that are no SEND or hold bad hex get no answer and are not counted.
    if (line.substr(0, kSend.size()) != kSend || !parseHexBytes(line.substr(kSend.size()), message))
        return;
    ++sends_;
    // sends_ is at least 1 here, so the default 0 never matches.
    if (sends_ == behaviour_.sentErrorNth) {
        write("SENT ERROR collision\r\n");
        return;
    }
    const std::string receive = "RECEIVE " + hexBytesText(message) + "\r\n";
    switch (behaviour_.order) {
    case LbServerOrder::EchoThenSent:
        pending_.push_back({message, true, true});
        break;
    case LbServerOrder::SentFirst:
        write("SENT OK " + hexBytesText(message) + "\r\n");
        pending_.push_back({message, true, false});
        break;
    case LbServerOrder::OwnEchoFirst:
        write(receive + "SENT OK\r\n");
        pending_.push_back({message, false, false});
        break;
    }
    // Comes after the queueing, so that an echo delivered during this call already finds its
    // entry.
    toBus_(message);
}

void LbServerSession::fromBus(const Bytes& message, bool fromPc)
{
    std::string after;
    if (fromPc) {
        // This client's own message, when it is the one it sent: the bus
        // keeps their order, so what comes before it was lost on the bus.
        const auto own = std::find_if(pending_.begin(), pending_.end(),
                                      [&](const PendingSend& send) { return send.message == message; });
        // With A, B and C pending, the echo of B removes A and B and keeps C. Of equal messages
        // the oldest is taken.
        if (own != pending_.end()) {
            const PendingSend send = *own;
            pending_.erase(pending_.begin(), own + 1);
            if (!send.passEcho)
                return;
            if (send.sentAfterEcho)
                after = "SENT OK\r\n";
        }
    }
    std::string text;
    if (behaviour_.noiseEvery > 0 && ++receiveLines_ % behaviour_.noiseEvery == 0)
        text = noise();
    write(text + "RECEIVE " + hexBytesText(message) + "\r\n" + after);
}

std::string LbServerSession::noise()
{
    ++noiseBlocks_;
    std::string acceptance;
    // Adds 12 characters a round until the bytes alone exceed the line limit.
    while (acceptance.size() <= kLbServerMaxLineBytes)
        acceptance += " B4 6D 7F 59";
    return "TIMESTAMP 1234\r\n"
           "\r\n"
           "HELLO there\n"
           "RECEIVE" +
           acceptance +
           "\r"
           "RECEIVE B4 6D 7F 59 ZZ\n";
}

} // namespace korvo::sim
