#include "loconet/request.h"

#include "app/context.h"
#include "loconet/message_forms.h"

namespace korvo {

bool awaitAnswer(Context& ctx, double limitSeconds, const std::function<bool()>& arrived)
{
    const double start = ctx.clock.seconds();
    for (;;) {
        if (arrived())
            return true;
        if (ctx.clock.seconds() - start > limitSeconds)
            return false;
        ctx.pump.runPending();
    }
}

void showTimeoutBox(Context& ctx, const std::string& commandName)
{
    ctx.ui.messageBox(commandName, "Timeout", Buttons::Ok, Icon::Critical);
}

void placeHandheldRequest(Context& ctx, const std::array<int, 5>& groupCodes, const std::array<int, 20>& data)
{
    auto& tx = ctx.link.TxBuf;
    ctx.link.clearTxBuf();
    tx[0] = 0xED;
    tx[1] = kLongMessageLength;
    for (int i = 0; i < 3; ++i)
        tx[2 + i] = kHandheldHeader[static_cast<std::size_t>(i)];
    for (int g = 0; g < 5; ++g)
        tx[kGroupHeaderPositions[g]] = groupCodes[static_cast<std::size_t>(g)] * 16;
    for (int k = 0; k < 20; ++k)
        tx[longDataPosition(k)] = data[static_cast<std::size_t>(k)] & 0xFF;
    pack_long_message(tx);
}

int requestAcknowledged(Context& ctx, const std::array<int, 5>& groupCodes, const std::array<int, 20>& data,
                        const std::string& commandName)
{
    placeHandheldRequest(ctx, groupCodes, data);
    auto& reply = ctx.reply();
    reply.AckCode = 0;
    ctx.link.TxLen = kLongTxLen;
    if (awaitAnswer(ctx, kRequestTimeoutSeconds, [&] { return reply.AckCode == kAckAccepted; }))
        return 0;
    showTimeoutBox(ctx, commandName);
    return 1;
}

} // namespace korvo
