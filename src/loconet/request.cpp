#include "loconet/request.h"

#include "loconet/message_forms.h"

namespace korvo {

OutgoingMessage longRequest(const std::array<int, 3>& header)
{
    OutgoingMessage message;
    message.bytes[0] = 0xED;
    message.bytes[1] = kLongMessageLength;
    for (int i = 0; i < 3; ++i)
        message.bytes[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>(header[static_cast<std::size_t>(i)]);
    message.lastIndex = kLongTxLen;
    return message;
}

OutgoingMessage handheldRequest(const std::array<int, 5>& groupCodes, const std::array<int, 20>& data,
                                const char* kind)
{
    OutgoingMessage message = longRequest(kHandheldHeader);
    message.kind = kind;
    auto& tx = message.bytes;
    for (std::size_t g = 0; g < 5; ++g)
        tx[static_cast<std::size_t>(kGroupHeaderPositions[g])] = static_cast<std::uint8_t>(groupCodes[g] * 16);
    for (std::size_t k = 0; k < 20; ++k)
        tx[static_cast<std::size_t>(longDataPosition(static_cast<int>(k)))] = static_cast<std::uint8_t>(data[k] & 0xFF);
    pack_long_message(tx);
    return message;
}

} // namespace korvo
