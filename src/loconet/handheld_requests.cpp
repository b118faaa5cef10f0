/*
 * Builds boot-loader requests and hands them to the link, repeating only the acknowledgement
 * request.
 */
#include "loconet/handheld_requests.h"

#include "app/context.h"
#include "loconet/message_forms.h"
#include "loconet/request.h"

namespace korvo {

int send_pm01(Context& ctx, bool noWait)
{
    const OutgoingMessage request = handheldRequest({7, 3, 1, 5, 6}, {});
    for (int attempt = 0;; ++attempt) {
        // A half-received message is dropped before each attempt.
        ctx.link.discardReceived();
        // Here 0 means handed over, not acknowledged.
        if (noWait) {
            ctx.link.place(request);
            return 0;
        }
        if (ctx.link.exchange(request, Awaited::Acceptance, kPm01AttemptSeconds, ""))
            return 0;
        ctx.ui.setStatus("PM01=" + std::to_string(attempt));
        if (attempt >= kPm01LastAttempt)
            return 1;
    }
}

void restart_handheld(Context& ctx)
{
    std::array<int, 20> data{};
    // The three confirmation values fill entries 13 to 15; the others stay 0.
    for (int i = 0; i < 3; ++i)
        data[static_cast<std::size_t>(13 + i)] = ctx.device.RestartConfirmation[static_cast<std::size_t>(i)];
    ctx.link.place(handheldRequest({5, 4, 2, 3, 6}, data));
}

} // namespace korvo
