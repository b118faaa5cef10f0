#include "win/win_event_pump.h"

#include "win/win_due_alarms.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace korvo {

class WinEventPump::WinAlarm : public Alarm {
public:
    WinAlarm(WinEventPump& pump, std::function<void()> action) : pump_(pump), action_(std::move(action))
    {
        pump_.alarms_.push_back(this);
    }
    ~WinAlarm() override { std::erase(pump_.alarms_, this); }

    void start(double seconds) override
    {
        // Never before the limit it stands for: rounded up to whole microseconds.
        const auto delay = std::chrono::microseconds(static_cast<long long>(std::ceil(std::max(0.0, seconds) * 1e6)));
        due_ = std::chrono::steady_clock::now() + delay;
        armed_ = true;
    }
    void stop() override { armed_ = false; }

    bool armed() const { return armed_; }
    TimePoint due() const { return due_; }
    void fire()
    {
        // Disarmed before the action runs, so that the action can start this same alarm again.
        armed_ = false;
        action_();
    }

private:
    WinEventPump& pump_;
    std::function<void()> action_;
    TimePoint due_{};
    bool armed_ = false;
};

WinEventPump::WinEventPump() = default;

WinEventPump::~WinEventPump() = default;

void WinEventPump::watch(void* handle, std::function<void()> action)
{
    // Keeps one entry per handle: watching it again replaces the action.
    unwatch(handle);
    watched_.push_back({handle, std::move(action)});
}

void WinEventPump::unwatch(void* handle)
{
    std::erase_if(watched_, [handle](const Watched& w) { return w.handle == handle; });
}

void WinEventPump::runPending()
{
    // Comes back after a short moment when nothing was pending, as the Qt loop does.
    if (!process(0))
        process(1);
}

void WinEventPump::waitForEvents(double maxSeconds)
{
    // Rounded up, so that 0.0004 s waits 1 ms instead of only polling. The cap below stays under
    // INFINITE, so the wait always has an end.
    const double ms = std::ceil(std::max(0.0, maxSeconds) * 1000.0);
    process(ms >= 0xFFFFFFF0 ? 0xFFFFFFF0UL : static_cast<unsigned long>(ms));
}

std::unique_ptr<Alarm> WinEventPump::makeAlarm(std::function<void()> action)
{
    return std::make_unique<WinAlarm>(*this, std::move(action));
}

bool WinEventPump::runDueAlarms()
{
    return fireDueAlarms(alarms_);
}

bool WinEventPump::process(unsigned long maxMs)
{
    if (runDueAlarms())
        return true;
    // Sleep no longer than the next alarm.
    unsigned long waitMs = maxMs;
    const TimePoint now = std::chrono::steady_clock::now();
    for (const WinAlarm* alarm : alarms_) {
        if (!alarm->armed())
            continue;
        // Rounded up: with 0.3 ms left, a wait of 0 would return before the alarm is due.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(alarm->due() - now).count();
        waitMs = std::min<unsigned long>(waitMs, left > 0 ? static_cast<unsigned long>(left) : 0);
    }
    std::vector<HANDLE> handles;
    for (const Watched& w : watched_)
        handles.push_back(static_cast<HANDLE>(w.handle));
    DWORD result = WAIT_TIMEOUT;
    if (handles.empty()) {
        if (waitMs > 0)
            ::Sleep(waitMs);
    } else {
        result = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, waitMs);
    }
    bool ran = false;
    // WAIT_TIMEOUT and WAIT_FAILED lie above every index, so they run nothing. Only the lowest
    // signalled index is reported; other signalled handles get their turn in a later pass.
    if (result < WAIT_OBJECT_0 + handles.size()) {
        // The handle may have been unwatched by an earlier action: look it up.
        const HANDLE signalled = handles[result - WAIT_OBJECT_0];
        const auto it = std::find_if(watched_.begin(), watched_.end(),
                                     [signalled](const Watched& w) { return w.handle == signalled; });
        if (it != watched_.end()) {
            // A copy, because the action may unwatch its own handle and so destroy the stored
            // function while it runs.
            const std::function<void()> action = it->action;
            action();
            ran = true;
        }
    }
    return runDueAlarms() || ran;
}

} // namespace korvo
