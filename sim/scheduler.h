#pragma once

#include <functional>

namespace korvo::sim {

// Time source and event queue the simulator runs on: virtual time in the
// tests, a steady clock in the pseudo-terminal program.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual double now() const = 0;
    // Runs `action` at time `at` (seconds on this scheduler's clock); events
    // due at the same time run in the order they were scheduled.
    virtual void schedule(double at, std::function<void()> action) = 0;
};

} // namespace korvo::sim
