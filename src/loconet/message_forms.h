#pragma once

#include <array>
#include <cstdint>

namespace korvo {

// LocoNet opcodes of the update's traffic.
constexpr std::uint8_t kOpcodeBusy = 0x81;         // the bus was busy
constexpr std::uint8_t kOpcodeLongAck = 0xB4;      // a device acknowledges a request with a code
constexpr std::uint8_t kOpcodeLocoRequest = 0xBF;  // a throttle asks for a loco: the restarted handheld
constexpr std::uint8_t kOpcodePeerTransfer = 0xE5; // the devices' own messages: data and station answers
constexpr std::uint8_t kOpcodeRequest = 0xED;      // the PC's long and short requests
// Byte 1 of a long acknowledgement that answers a request (0xED without its top bit).
constexpr std::uint8_t kLongAckFollowsRequest = 0x6D;

// Acknowledgement codes.
constexpr int kAckAccepted = 127;   // a boot-loader or station request was carried out
constexpr int kAckUpdateModeOn = 1; // the station switched into its update mode

// Header bytes 2..4: who a long or short message is for and from.
using MessageHeader = std::array<std::uint8_t, 3>;
constexpr MessageHeader kHandheldHeader{0x08, 0x66, 0x33};       // requests to the boot loader
constexpr MessageHeader kHandheldReplyHeader{0x08, 0x33, 0x66};  // its data replies
constexpr MessageHeader kStationHeader{0x08, 0x51, 0x4B};        // long requests to the station
constexpr MessageHeader kStationConfirmHeader{0x01, 0x50, 0x43}; // its confirmation of the update mode
constexpr MessageHeader kStationVersionHeader{0x01, 0x51, 0x42}; // the short version query
constexpr MessageHeader kStationVersionReplyHeader{0x01, 0x50, 0x42};
constexpr int kStationVersionQuery = 7;  // command byte of the version query
constexpr int kStationVersionAnswer = 9; // and of its answer

// The five group codes and the 20 data bytes of a long request, before the
// top bits of the data go into the codes' low nibbles.
using GroupCodes = std::array<std::uint8_t, 5>;
using DataBytes = std::array<std::uint8_t, 20>;
// Group codes 0..4 of the boot-loader requests that carry no SPI buffer
// access (those have 0, the kind, then the buffer offset).
constexpr GroupCodes kPm01Codes{7, 3, 1, 5, 6};
constexpr GroupCodes kDeviceInfoCodes{0, 3, 0, 0, 0};
constexpr GroupCodes kRestartCodes{5, 4, 2, 3, 6};
// Kinds (group code 1) of an SPI buffer access.
constexpr int kSpiStoreData = 0;
constexpr int kSpiStoreAndTransfer = 1;
constexpr int kSpiAnswerData = 2;

// Group codes of the station's long requests: 7, 7, 3, then the request and
// (for the display) what it shows.
constexpr int kStationRequestGroup = 3;
constexpr int kStationEnterUpdateMode = 7;
constexpr int kStationBootLoaderVersion = 4;
constexpr int kStationLeaveUpdateMode = 0;
constexpr int kStationDisplay = 1;
constexpr int kStationDisplayBlank = 0;
constexpr int kStationDisplayValues = 1;
constexpr int kStationDisplayText = 3;

// The 31-byte (length 0x1F) and 15-byte (length 0x0F) message forms carry
// 8-bit data over the 7-bit LocoNet data path: the top bits of the data bytes
// travel in group-header bytes.
constexpr int kLongMessageLength = 0x1F;
constexpr int kShortMessageLength = 0x0F;
constexpr int kLongTxLen = 29;  // index of the last byte before the checksum
constexpr int kShortTxLen = 13;
constexpr int kGroupHeaderPositions[5] = {5, 10, 15, 20, 25};

// Position of data byte k (0..19) in a long message.
constexpr int longDataPosition(int k) { return 6 + k + k / 4; }

// TxBuf(0..64) and one received message.
using TxBuffer = std::array<std::uint8_t, 65>;
using RxSlot = std::array<std::uint8_t, 64>;

void pack_group(TxBuffer& tx, int groupIndex);
void pack_long_message(TxBuffer& tx);
void pack_short_message(TxBuffer& tx);

void unpack_group(RxSlot& message, int groupIndex);
void unpack_long_message(RxSlot& message);
void unpack_short_message(RxSlot& message);

} // namespace korvo
