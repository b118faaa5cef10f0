#pragma once

#include "platform/clock.h"
#include "platform/event_pump.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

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
// costs a few thousand calls and no real time.
class VirtualEventPump : public EventPump {
public:
    explicit VirtualEventPump(VirtualClock& clock) : clock_(clock) {}

    void runPending() override;

    void schedule(double at, std::function<void()> action);
    void scheduleIn(double delay, std::function<void()> action) { schedule(clock_.seconds() + delay, std::move(action)); }
    // A repeating event every `interval` seconds, the first one an interval from now.
    void every(double interval, std::function<void()> action);

    VirtualClock& clock() { return clock_; }
    std::uint64_t eventsRun() const { return eventsRun_; }

private:
    struct Event {
        double at;
        std::uint64_t sequence;
        std::function<void()> action;
        bool operator>(const Event& other) const
        {
            return at != other.at ? at > other.at : sequence > other.sequence;
        }
    };
    VirtualClock& clock_;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> queue_;
    std::uint64_t sequence_ = 0;
    std::uint64_t eventsRun_ = 0;
};

} // namespace korvo::test
