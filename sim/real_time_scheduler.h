#pragma once

#include "scheduler.h"

#include <chrono>
#include <cstdint>
#include <queue>
#include <vector>

namespace korvo::sim {

// The scheduler of the pseudo-terminal program: seconds of a steady clock,
// events run by whoever drives it (runDue) when they are due.
class RealTimeScheduler : public Scheduler {
public:
    double now() const override;
    void schedule(double at, std::function<void()> action) override;

    // Runs every event that is due now, including those that become due
    // while it runs because they were scheduled for the past.
    void runDue();
    // Seconds until the next event (0 when one is due), or -1 when none is queued.
    double secondsUntilNext() const;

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
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> queue_;
    std::uint64_t sequence_ = 0;
};

} // namespace korvo::sim
