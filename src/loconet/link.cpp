#include "loconet/link.h"

#include "loconet/message_forms.h"

namespace korvo {

namespace {
constexpr int kOpcodeBusy = 0x81;
constexpr int kOpcodeLongAck = 0xB4;
constexpr int kOpcodeLocoRequest = 0xBF;
constexpr int kOpcodePeerTransfer = 0xE5;
constexpr int kLongAckFollowsRequest = 0x6D;
constexpr int kStationVersionAnswer = 9;
} // namespace

LocoNetLink::LocoNetLink(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& ui,
                         std::function<int()> interfaceType,
                         std::function<std::array<std::uint8_t, 11>()> entryKey)
    : clock_(clock), pump_(pump), port_(port), ui_(ui), interfaceType_(std::move(interfaceType)),
      entryKey_(std::move(entryKey))
{
}

void LocoNetLink::MainTimer_Timer()
{
    if (inTick_)
        return;
    inTick_ = true;
    transmit_step();
    receive_step();
    inTick_ = false;
}

void LocoNetLink::transmit_step()
{
    if (TxLen < 0)
        return;
    if (EchoPending) {
        if (clock_.seconds() - TxTime > kEchoTimeoutSeconds) {
            ++counters.echoTimeouts;
            ui_.messageBox("Message kann nicht gesendet werden!", "LocoNet Fehler", Buttons::Ok, Icon::Critical);
            TxLen = -1;
            EchoPending = false;
        }
        return;
    }

    const int checksumIndex = TxLen + 1;
    TxBuf[checksumIndex] = 0xFF;
    for (int i = 0; i <= TxLen; ++i)
        TxBuf[checksumIndex] ^= TxBuf[i];

    if (interfaceType_() == 1) {
        // The command station's serial interface tells by CTS when it can take a byte.
        const double start = clock_.seconds();
        int i = 0;
        while (i <= checksumIndex) {
            if (clock_.seconds() - start > kPacedWriteLimitSeconds)
                break;
            pump_.runPending();
            if (!port_.clearToSend())
                continue;
            port_.write(Bytes{static_cast<std::uint8_t>(TxBuf[i] & 0xFF)});
            ++i;
        }
    } else {
        Bytes message;
        message.reserve(static_cast<std::size_t>(checksumIndex + 1));
        for (int i = 0; i <= checksumIndex; ++i)
            message.push_back(static_cast<std::uint8_t>(TxBuf[i] & 0xFF));
        port_.write(message);
    }
    EchoPending = true;
    TxTime = clock_.seconds();
}

void LocoNetLink::Comm_OnComm()
{
    while (port_.isOpen() && port_.bytesAvailable() > 0) {
        const Bytes bytes = port_.read(0);
        if (bytes.empty())
            break;
        frameBytes(bytes);
    }
}

void LocoNetLink::frameBytes(const Bytes& bytes)
{
    for (const std::uint8_t b : bytes) {
        if (b & 0x80) {
            RxActive = true;
            if (!RxFull) {
                if ((RxLast + 1) % kRxSlots == RxRead)
                    RxFull = true;
                else
                    RxFill = (RxLast + 1) % kRxSlots;
            }
            RxPos = -1;
            switch (b & 0xE0) {
            case 0x80: RxMsgLen = 2; break;
            case 0xA0: RxMsgLen = 4; break;
            case 0xC0: RxMsgLen = 6; break;
            default: RxMsgLen = -1; break;
            }
        }
        if (!RxActive)
            continue;
        ++RxPos;
        if (RxPos == 1 && RxMsgLen == -1) {
            RxMsgLen = b;
            if (RxMsgLen < 2 || RxMsgLen > kRxSlotBytes) {
                RxActive = false;
                continue;
            }
        }
        RxRing[RxFill][RxPos] = b;
        if (RxPos == RxMsgLen - 1) {
            RxLast = RxFill;
            RxEmpty = false;
            RxActive = false;
        }
    }
}

int LocoNetLink::messageLength(const std::array<int, kRxSlotBytes>& message) const
{
    switch (message[0] & 0xE0) {
    case 0x80: return 2;
    case 0xA0: return 4;
    case 0xC0: return 6;
    default: return message[1];
    }
}

bool LocoNetLink::checksumValid(const std::array<int, kRxSlotBytes>& message) const
{
    if (!(message[0] & 0x80))
        return false;
    const int length = messageLength(message);
    if (length < 2 || length > kRxSlotBytes)
        return false;
    int sum = 0xFF;
    for (int i = 0; i < length; ++i)
        sum ^= message[i];
    return sum == 0;
}

void LocoNetLink::receive_step()
{
    if (RxEmpty)
        return;
    RxRead = (RxRead + 1) % kRxSlots;
    RxFull = false;
    auto& message = RxRing[RxRead];
    // Decoding unpacks in place; the echo is compared with the bytes as received.
    const auto received = message;

    // A corrupted message must neither end a transmission nor become a reply
    // value (it could decide the handheld variant or land in its configuration).
    if (!checksumValid(message)) {
        ++counters.checksumErrors;
    } else if (message[0] != kOpcodeBusy) {
        ++counters.messagesDecoded;
        switch (message[0]) {
        case kOpcodeLongAck:
            if (reply.LastRequestOpcode == 0xED && message[1] == kLongAckFollowsRequest)
                reply.AckCode = message[2];
            break;
        case kOpcodePeerTransfer:
            decode_peer_transfer();
            break;
        case kOpcodeLocoRequest:
            reply.LocoRequestAddress = message[1] * 128 + message[2];
            break;
        default:
            break;
        }
        if (EchoPending) {
            // Compare against what was written, checksum included.
            EchoPending = false;
            for (int i = 0; i <= TxLen + 1 && i < kRxSlotBytes; ++i) {
                if ((TxBuf[i] & 0xFF) != received[i])
                    EchoPending = true;
            }
            if (TxLen + 1 >= kRxSlotBytes)
                EchoPending = true;
            if (!EchoPending) {
                const int opcode = TxBuf[0];
                if (opcode == 0xB0 || opcode == 0xBC || opcode == 0xBF || opcode == 0xED)
                    reply.LastRequestOpcode = opcode;
                TxLen = -1;
            }
        }
    }
    if (RxLast == RxRead)
        RxEmpty = true;
}

void LocoNetLink::decode_peer_transfer()
{
    auto& m = RxRing[RxRead];
    if (reply.StationBootState == -1) {
        const auto key = entryKey_();
        const int expected[][2] = {{0, 0xE5}, {1, 0x1F}, {2, 0x01}, {3, 0x50}, {4, 0x43}, {5, 0x70},
                                   {7, key[0]}, {8, key[1]}, {9, key[2]}, {10, 0x70}, {11, 0}, {12, 0},
                                   {13, 0}, {14, 0}, {15, 0x30}, {16, key[3]}, {17, key[4]}, {18, key[5]},
                                   {19, key[6]}, {20, 0x70}, {21, key[7]}, {22, key[8]}, {23, key[9]},
                                   {24, key[10]}, {25, 0}};
        bool matches = true;
        for (const auto& [position, value] : expected)
            matches = matches && m[position] == value;
        if (matches)
            reply.StationBootState = 1;
    }
    if (m[1] == kShortMessageLength) {
        unpack_short_message(m);
        if (m[5] == kStationVersionAnswer) {
            long long version = 0;
            for (int i = 7; i <= 11; ++i)
                version = version * 100 + ((m[i] >> 4) & 0x0F) * 10 + (m[i] & 0x0F);
            reply.StationVersion = version;
        }
        return;
    }
    unpack_long_message(m);
    // A reply that would run past the end of DevData is dropped, not stored.
    if (reply.ReplyOffset < 0 || reply.ReplyOffset + 19 >= kDevDataEntries) {
        ++counters.oversizedDataReplies;
        return;
    }
    for (int k = 0; k < 20; ++k)
        reply.DevData[reply.ReplyOffset + k] = m[longDataPosition(k)];
    reply.ReplyReceived = 1;
}

void LocoNetLink::clearRing()
{
    for (auto& slot : RxRing)
        slot.fill(0);
}

} // namespace korvo
