/*
 * Queues actions by due time on a steady clock and runs them when runDue is called; equal times
 * run in the order they were scheduled.
 */
#include "real_time_scheduler.h"

#include <algorithm>

namespace korvo::sim {

double RealTimeScheduler::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

void RealTimeScheduler::schedule(double at, std::function<void()> action)
{
    queue_.push(Event{at, sequence_++, std::move(action)});
}

void RealTimeScheduler::runDue()
{
    while (!queue_.empty() && queue_.top().at <= now()) {
        // Copied and popped first, because the action may schedule more events and reorder the
        // queue.
        Event event = queue_.top();
        queue_.pop();
        event.action();
    }
}

double RealTimeScheduler::secondsUntilNext() const
{
    if (queue_.empty())
        return -1.0;
    return std::max(0.0, queue_.top().at - now());
}

} // namespace korvo::sim
