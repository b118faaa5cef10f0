#include "flashing/device_info.h"

#include "app/context.h"
#include "loconet/message_forms.h"
#include "loconet/request.h"

namespace korvo {

int QueryDeviceInfo(Context& ctx)
{
    placeHandheldRequest(ctx, {0, 3, 0, 0, 0}, {});
    auto& reply = ctx.reply();
    ctx.link.TxLen = kLongTxLen;
    reply.ReplyReceived = 0;
    reply.ReplyOffset = 0;
    return awaitAnswer(ctx, kRequestTimeoutSeconds, [&] { return reply.ReplyReceived == 1; }) ? 0 : 1;
}

} // namespace korvo
