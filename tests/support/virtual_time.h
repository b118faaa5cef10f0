#pragma once

#include "platform/clock.h"
#include "platform/event_pump.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace korvo::test {

// A clock that only moves when the virtual event pump moves it.
class VirtualClock : public Clock {
public:
    double seconds() const override { return now_; }
    void advanceTo(double t)
    {
        if (t > now_)
            now_ = t;
    }

private:
    double now_ = 0.0;
};

// An event pump on virtual time: each runPending() runs the earliest
// scheduled event, moving the clock forward to it. A wait of 70 s therefore
// costs a few calls and no real time.
class VirtualEventPump : public EventPump {
public:
    using EventId = std::pair<double, std::uint64_t>;

    explicit VirtualEventPump(VirtualClock& clock) : clock_(clock) {}

    void runPending() override;
    // Runs the earliest event when it is due within `maxSeconds`; otherwise
    // moves the clock on by `maxSeconds` (at least a microsecond).
    void waitForEvents(double maxSeconds) override;
    std::unique_ptr<Alarm> makeAlarm(std::function<void()> action) override;

    EventId schedule(double at, std::function<void()> action);
    EventId scheduleIn(double delay, std::function<void()> action)
    {
        return schedule(clock_.seconds() + delay, std::move(action));
    }
    void cancel(const EventId& id) { queue_.erase(id); }
    // A repeating event every `interval` seconds, the first one an interval from now.
    void every(double interval, std::function<void()> action);

    VirtualClock& clock() { return clock_; }
    std::uint64_t eventsRun() const { return eventsRun_; }

private:
    void runFirst();

    VirtualClock& clock_;
    std::map<EventId, std::function<void()>> queue_;
    std::uint64_t sequence_ = 0;
    std::uint64_t eventsRun_ = 0;
};

} // namespace korvo::test
