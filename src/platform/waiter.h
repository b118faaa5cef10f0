#pragma once

#include "platform/clock.h"
#include "platform/event_pump.h"

#include <functional>

namespace korvo {

// The one way the core waits: events keep running and the thread sleeps
// between them, so a wait costs no CPU and an answer ends it in the event-loop
// pass that brought it.
class Waiter {
public:
    Waiter(Clock& clock, EventPump& pump) : clock_(clock), pump_(pump) {}

    double now() const { return clock_.seconds(); }
    EventPump& pump() { return pump_; }

    // Lets events run until `arrived` holds or more than `limitSeconds` have
    // passed since `startedAt`. `arrived` is checked before the clock, so an
    // answer present at the limit still counts. True when it arrived.
    bool waitSince(double startedAt, double limitSeconds, const std::function<bool()>& arrived);
    bool waitFor(double limitSeconds, const std::function<bool()>& arrived)
    {
        return waitSince(now(), limitSeconds, arrived);
    }

    // As waitSince, for a condition that no event reports (a modem line):
    // looks at it again at least every `everySeconds`.
    bool pollSince(double startedAt, double limitSeconds, double everySeconds, const std::function<bool()>& arrived);
    // Waits strictly more than `seconds` while events keep running.
    void WaitSeconds(double seconds);

private:
    Clock& clock_;
    EventPump& pump_;
};

} // namespace korvo
