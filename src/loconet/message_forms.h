#pragma once

#include <array>
#include <cstdint>

namespace korvo {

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
