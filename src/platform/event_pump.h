#pragma once

#include <functional>
#include <memory>

namespace korvo {

// A one-shot timer of the event loop: calls its action once, from the event
// loop, after the time it was started with; starting it again replaces that
// time, stopping it cancels the call.
class Alarm {
public:
    virtual ~Alarm() = default;
    virtual void start(double seconds) = 0;
    virtual void stop() = 0;
};

// The event loop seen from the core. Waits of the core let events run, so that
// the port's receive notification and the window's events are served while a
// command waits for its answer.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Lets the pending events run; comes back at once, or after a short
    // moment when none was pending.
    virtual void runPending() = 0;
    // Lets the pending events run; when none is pending, sleeps until the
    // next event arrives, but not longer than `maxSeconds`.
    virtual void waitForEvents(double maxSeconds) = 0;
    virtual std::unique_ptr<Alarm> makeAlarm(std::function<void()> action) = 0;
};

} // namespace korvo
