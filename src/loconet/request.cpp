#include "loconet/request.h"

#include "loconet/message_forms.h"

namespace korvo {

OutgoingMessage handheldRequest(const std::array<int, 5>& groupCodes, const std::array<int, 20>& data)
{
    OutgoingMessage message;
    auto& tx = message.bytes;
    tx[0] = 0xED;
    tx[1] = kLongMessageLength;
    for (int i = 0; i < 3; ++i)
        tx[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>(kHandheldHeader[static_cast<std::size_t>(i)]);
    for (int g = 0; g < 5; ++g)
        tx[static_cast<std::size_t>(kGroupHeaderPositions[g])] = static_cast<std::uint8_t>(groupCodes[static_cast<std::size_t>(g)] * 16);
    for (int k = 0; k < 20; ++k)
        tx[static_cast<std::size_t>(longDataPosition(k))] = static_cast<std::uint8_t>(data[static_cast<std::size_t>(k)] & 0xFF);
    pack_long_message(tx);
    message.lastIndex = kLongTxLen;
    return message;
}

int requestAcknowledged(LocoNetLink& link, const std::array<int, 5>& groupCodes, const std::array<int, 20>& data,
                        const std::string& commandName)
{
    return link.exchange(handheldRequest(groupCodes, data), Awaited::Acceptance, kRequestTimeoutSeconds, commandName)
               ? 0
               : 1;
}

} // namespace korvo
