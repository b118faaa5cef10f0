#include "virtual_time.h"

#include <algorithm>
#include <optional>

namespace korvo::test {

namespace {

// Time the clock moves on when a wait finds nothing due: a wait that ends "more
// than" its limit needs the clock to pass that limit.
constexpr double kSmallestStep = 1e-6;

class VirtualAlarm : public Alarm {
public:
    VirtualAlarm(VirtualEventPump& pump, std::function<void()> action) : pump_(pump), action_(std::move(action)) {}
    ~VirtualAlarm() override { stop(); }
    void start(double seconds) override
    {
        stop();
        id_ = pump_.scheduleIn(seconds, [this] {
            id_.reset();
            action_();
        });
    }
    void stop() override
    {
        if (id_)
            pump_.cancel(*id_);
        id_.reset();
    }

private:
    VirtualEventPump& pump_;
    std::function<void()> action_;
    std::optional<VirtualEventPump::EventId> id_;
};

} // namespace

void VirtualEventPump::runFirst()
{
    auto first = queue_.begin();
    std::function<void()> action = std::move(first->second);
    clock_.advanceTo(first->first.first);
    queue_.erase(first);
    ++eventsRun_;
    action();
}

void VirtualEventPump::runPending()
{
    if (queue_.empty()) {
        // Nothing scheduled at all: let time pass so that waits still end.
        clock_.advanceTo(clock_.seconds() + 0.001);
        return;
    }
    runFirst();
}

void VirtualEventPump::waitForEvents(double maxSeconds)
{
    const double until = clock_.seconds() + std::max(maxSeconds, kSmallestStep);
    if (!queue_.empty() && queue_.begin()->first.first <= until) {
        runFirst();
        return;
    }
    clock_.advanceTo(until);
}

std::unique_ptr<Alarm> VirtualEventPump::makeAlarm(std::function<void()> action)
{
    return std::make_unique<VirtualAlarm>(*this, std::move(action));
}

VirtualEventPump::EventId VirtualEventPump::schedule(double at, std::function<void()> action)
{
    const EventId id{at, sequence_++};
    queue_.emplace(id, std::move(action));
    return id;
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
