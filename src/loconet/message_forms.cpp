/*
 * Moves bit 7 of the data bytes into header bytes for sending and puts it back on receipt, so that
 * 8-bit data fits a 7-bit path.
 */
#include "loconet/message_forms.h"

namespace korvo {

void pack_group(TxBuffer& tx, int g)
{
    // The OR keeps the group code in the high nibble, so the low nibble must be 0 beforehand:
    // header 0x70 with data 0x01, 0x81, 0, 0 becomes 0x72.
    for (int j = 1; j <= 4; ++j) {
        if (tx[g + j] & 0x80)
            tx[g] |= 1 << (j - 1);
    }
    for (int j = 1; j <= 4; ++j)
        tx[g + j] &= 0x7F;
}

void pack_long_message(TxBuffer& tx)
{
    for (int g : kGroupHeaderPositions)
        pack_group(tx, g);
}

void pack_short_message(TxBuffer& tx)
{
    int topBits = 0;
    for (int i = 0; i <= 6; ++i) {
        if (tx[7 + i] & 0x80)
            topBits |= 1 << i;
    }
    tx[6] = topBits;
    for (int i = 0; i <= 6; ++i)
        tx[7 + i] &= 0x7F;
}

void unpack_group(RxSlot& message, int g)
{
    for (int j = 1; j <= 4; ++j) {
        if (message[g] & (1 << (j - 1)))
            message[g + j] |= 0x80;
    }
}

void unpack_long_message(RxSlot& message)
{
    for (int g : kGroupHeaderPositions)
        unpack_group(message, g);
}

void unpack_short_message(RxSlot& message)
{
    for (int i = 0; i <= 6; ++i) {
        if (message[6] & (1 << i))
            message[7 + i] |= 0x80;
    }
}

} // namespace korvo
