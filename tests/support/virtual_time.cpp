#include "virtual_time.h"

namespace korvo::test {

void VirtualEventPump::runPending()
{
    if (queue_.empty()) {
        // Nothing scheduled at all: let time pass so that waits still end.
        clock_.advanceTo(clock_.seconds() + 0.001);
        return;
    }
    Event event = queue_.top();
    queue_.pop();
    clock_.advanceTo(event.at);
    ++eventsRun_;
    event.action();
}

void VirtualEventPump::schedule(double at, std::function<void()> action)
{
    queue_.push(Event{at, sequence_++, std::move(action)});
}

namespace {

// Re-schedules a copy of itself after each run. A std::function that held a
// shared pointer to itself would form a cycle and leak at the end of a test.
struct Repeater {
    VirtualEventPump* pump;
    double interval;
    std::function<void()> action;
    void operator()() const
    {
        action();
        pump->scheduleIn(interval, *this);
    }
};

} // namespace

void VirtualEventPump::every(double interval, std::function<void()> action)
{
    scheduleIn(interval, Repeater{this, interval, std::move(action)});
}

} // namespace korvo::test
