/*
 * Builds long requests in two layers: a frame of opcode, length and header, then the handheld's
 * group codes and data, packed last.
 */
#include "loconet/request.h"

#include "loconet/message_forms.h"

#include <algorithm>

namespace korvo {

OutgoingMessage longRequest(const MessageHeader& header)
{
    OutgoingMessage message;
    message.bytes[0] = kOpcodeRequest;
    message.bytes[1] = kLongMessageLength;
    std::copy(header.begin(), header.end(), message.bytes.begin() + 2);
    message.lastIndex = kLongTxLen;
    return message;
}

OutgoingMessage handheldRequest(const GroupCodes& groupCodes, const DataBytes& data,
                                const char* kind)
{
    OutgoingMessage message = longRequest(kHandheldHeader);
    message.kind = kind;
    auto& tx = message.bytes;
    // Times 16 leaves the low nibble 0, which pack_long_message needs to OR the top bits into.
    for (std::size_t g = 0; g < 5; ++g)
        tx[static_cast<std::size_t>(kGroupHeaderPositions[g])] = static_cast<std::uint8_t>(groupCodes[g] * 16);
    // Data byte 4 lands at 11, past the group header at 10.
    for (std::size_t k = 0; k < 20; ++k)
        tx[static_cast<std::size_t>(longDataPosition(static_cast<int>(k)))] = data[k];
    pack_long_message(tx);
    return message;
}

} // namespace korvo
