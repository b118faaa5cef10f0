#pragma once

#include "platform/event_pump.h"
#include "win/win_handle_watcher.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace korvo {

// The event loop of the Windows command line: waits on the handles it
// watches (the serial port's finished read, the console's stop) with
// WaitForMultipleObjects, and runs the alarms that are due. Single-threaded:
// every action runs inside runPending() or waitForEvents().
class WinEventPump : public EventPump, public WinHandleWatcher {
public:
    WinEventPump();
    ~WinEventPump() override;
    WinEventPump(const WinEventPump&) = delete;
    WinEventPump& operator=(const WinEventPump&) = delete;

    // Calls `action` from the loop whenever the waitable `handle` (a HANDLE)
    // is signalled; the action resets a manual-reset event itself. At most
    // MAXIMUM_WAIT_OBJECTS handles.
    void watch(void* handle, std::function<void()> action) override;
    void unwatch(void* handle) override;

    void runPending() override;
    void waitForEvents(double maxSeconds) override;
    std::unique_ptr<Alarm> makeAlarm(std::function<void()> action) override;

    using TimePoint = std::chrono::steady_clock::time_point;

private:
    class WinAlarm;
    friend class WinAlarm;

    // Waits at most `maxMs` for a handle, runs what is signalled and the due
    // alarms. True when anything ran.
    bool process(unsigned long maxMs);
    bool runDueAlarms();

    struct Watched {
        void* handle;
        std::function<void()> action;
    };
    std::vector<Watched> watched_;
    std::vector<WinAlarm*> alarms_;
};

} // namespace korvo
