/*
 * Both waits loop over the same three steps: test the condition, check the clock, sleep in the
 * event pump for what is left of the limit.
 */
#include "platform/waiter.h"

#include <algorithm>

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

bool Waiter::pollSince(double startedAt, double limitSeconds, double everySeconds,
                       const std::function<bool()>& arrived)
{
    for (;;) {
        if (arrived())
            return true;
        const double elapsed = clock_.seconds() - startedAt;
        if (elapsed > limitSeconds)
            return false;
        pump_.waitForEvents(std::min(everySeconds, limitSeconds - elapsed));
    }
}

void Waiter::WaitSeconds(double seconds)
{
    // The condition never holds, so only the clock ends the wait; the result, false each time, is
    // dropped.
    waitFor(seconds, [] { return false; });
}

} // namespace korvo
