#include "loconet/handheld_requests.h"

#include "app/context.h"
#include "loconet/message_forms.h"
#include "loconet/request.h"

namespace korvo {

int send_pm01(Context& ctx, bool noWait)
{
    auto& reply = ctx.reply();
    for (int attempt = 0;; ++attempt) {
        ctx.link.clearRing();
        placeHandheldRequest(ctx, {7, 3, 1, 5, 6}, {});
        reply.AckCode = -1;
        ctx.link.TxLen = kLongTxLen;
        if (noWait)
            return 0;
        if (awaitAnswer(ctx, kPm01AttemptSeconds, [&] { return reply.AckCode == kAckAccepted; }))
            return 0;
        ctx.ui.setStatus("PM01=" + std::to_string(attempt));
        if (attempt >= kPm01LastAttempt)
            return 1;
    }
}

void restart_handheld(Context& ctx)
{
    std::array<int, 20> data{};
    for (int i = 0; i < 3; ++i)
        data[static_cast<std::size_t>(13 + i)] = ctx.device.RestartConfirmation[static_cast<std::size_t>(i)];
    placeHandheldRequest(ctx, {5, 4, 2, 3, 6}, data);
    ctx.link.TxLen = kLongTxLen;
}

} // namespace korvo
