#include "platform/waiter.h"

namespace korvo {

bool Waiter::waitSince(double startedAt, double limitSeconds, const std::function<bool()>& arrived)
{
    for (;;) {
        if (arrived())
            return true;
        const double elapsed = clock_.seconds() - startedAt;
        if (elapsed > limitSeconds)
            return false;
        pump_.waitForEvents(limitSeconds - elapsed);
    }
}

void Waiter::WaitSeconds(double seconds)
{
    waitFor(seconds, [] { return false; });
}

} // namespace korvo
