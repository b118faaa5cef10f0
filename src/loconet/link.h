#pragma once

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "platform/user_interface.h"

#include <array>
#include <cstdint>
#include <functional>

namespace korvo {

constexpr int kDevDataEntries = 513;     // DevData(0..512)
constexpr int kTxBufEntries = 65;        // TxBuf(0..64)
constexpr int kRxSlots = 32;
constexpr int kRxSlotBytes = 64;
// A written message counts as lost when LocoNet has not repeated it by then.
constexpr double kEchoTimeoutSeconds = 2.0;
// Limit of one paced (clear-to-send) write of a whole message.
constexpr double kPacedWriteLimitSeconds = 3.0;

// The values that the receive path decodes answers into. A requester presets
// the value it awaits, places its request and polls the value.
struct ReplyValues {
    int LastRequestOpcode = 0;
    int AckCode = -1;
    int ReplyReceived = 0;
    int ReplyOffset = 0;
    long long StationVersion = -1;
    int StationBootState = 0;
    int LocoRequestAddress = -1;
    // Shared device data buffer: one byte value per entry.
    std::array<int, kDevDataEntries> DevData{};
};

// What the receive path has seen, for diagnostics and tests.
struct LinkCounters {
    int messagesDecoded = 0;
    int checksumErrors = 0;       // dropped before decoding
    int oversizedDataReplies = 0; // would have been stored beyond DevData
    int echoTimeouts = 0;
};

// The LocoNet transport: one outgoing message with checksum and echo
// supervision, and the framing and decoding of received messages.
class LocoNetLink {
public:
    // `interfaceType` tells the transmit path whether to pace the write on
    // clear-to-send (type 1); `entryKey` is what the command station repeats in
    // its confirmation of the update mode.
    LocoNetLink(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& ui,
                std::function<int()> interfaceType, std::function<std::array<std::uint8_t, 11>()> entryKey);

    // --- transmit path ---
    std::array<int, kTxBufEntries> TxBuf{};
    int TxLen = -1;
    bool EchoPending = false;
    double TxTime = 0;

    void transmit_step();
    void clearTxBuf() { TxBuf.fill(0); }

    // --- receive path ---
    std::array<std::array<int, kRxSlotBytes>, kRxSlots> RxRing{};
    int RxFill = 0;
    int RxLast = 0;
    int RxRead = 0;
    int RxPos = -1;
    int RxMsgLen = -1;
    bool RxActive = false;
    bool RxEmpty = true;
    bool RxFull = false;

    // The port's receive notification: reads every waiting byte and frames it.
    void Comm_OnComm();
    // The framer, for bytes already read.
    void frameBytes(const Bytes& bytes);
    void receive_step();
    void decode_peer_transfer();
    void clearRing();

    ReplyValues reply;
    LinkCounters counters;

    // The 10 ms tick: transmit_step, then receive_step. A tick that arrives
    // while one is running (a paced write or the echo box lets events run)
    // is skipped.
    void MainTimer_Timer();

private:
    bool checksumValid(const std::array<int, kRxSlotBytes>& message) const;
    int messageLength(const std::array<int, kRxSlotBytes>& message) const;

    Clock& clock_;
    EventPump& pump_;
    SerialPort& port_;
    UserInterface& ui_;
    std::function<int()> interfaceType_;
    std::function<std::array<std::uint8_t, 11>()> entryKey_;
    bool inTick_ = false;
};

} // namespace korvo
