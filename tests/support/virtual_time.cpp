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

void VirtualEventPump::every(double interval, std::function<void()> action)
{
    auto shared = std::make_shared<std::function<void()>>();
    *shared = [this, interval, action, shared]() {
        action();
        scheduleIn(interval, *shared);
    };
    scheduleIn(interval, *shared);
}

} // namespace korvo::test
