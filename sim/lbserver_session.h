#pragma once

#include "connection/lbserver_lines.h"
#include "platform/serial_port.h"

#include <deque>
#include <functional>
#include <string>

namespace korvo::sim {

// The orders in which LocoNet servers in the field answer a SEND.
enum class LbServerOrder {
    // The RECEIVE of the bus echo, then "SENT OK" in the same write; nothing
    // at all when the echo is lost (as the layout program most users run).
    EchoThenSent,
    // "SENT OK" with the message's bytes at once; the echo's RECEIVE later.
    SentFirst,
    // A RECEIVE of the message and "SENT OK" at once, before the message is
    // on the bus; the real echo is not passed on (an embedded server).
    OwnEchoFirst,
};

bool parseLbServerOrder(const std::string& text, LbServerOrder& order);

struct LbServerBehaviour {
    LbServerOrder order = LbServerOrder::EchoThenSent;
    // The Nth SEND (1-based, 0 = none) is answered "SENT ERROR" and does not
    // reach the bus.
    int sentErrorNth = 0;
    // Before every Nth RECEIVE line (0 = never): a known line of no use, an
    // empty line, an unknown line, an over-long line and one with bad hex,
    // ended by CR, LF and CR LF in turn. Both dropped lines would decode to
    // an accepting acknowledgement.
    int noiseEvery = 0;
};

// One client connection of the simulator's LocoNet server: lines from the
// client in, LocoNet messages onto the bus, bus messages out as lines.
class LbServerSession {
public:
    LbServerSession(const LbServerBehaviour& behaviour, std::function<void(const Bytes&)> toClient,
                    std::function<void(const Bytes&)> toBus);

    // The greeting every server sends on connect.
    void start();
    void fromClient(const Bytes& chunk);
    // A message on the bus; `fromPc` when a PC (this client or another) wrote it.
    void fromBus(const Bytes& message, bool fromPc);

    int sends() const { return sends_; }
    int noiseBlocks() const { return noiseBlocks_; }

private:
    struct PendingSend {
        Bytes message;
        bool passEcho = true;
        bool sentAfterEcho = false;
    };
    void handleLine(std::string_view line);
    void write(const std::string& text);
    std::string noise();

    LbServerBehaviour behaviour_;
    std::function<void(const Bytes&)> toClient_;
    std::function<void(const Bytes&)> toBus_;
    LineSplitter lines_;
    std::deque<PendingSend> pending_;
    int sends_ = 0;
    int receiveLines_ = 0;
    int noiseBlocks_ = 0;
};

} // namespace korvo::sim
