#pragma once

#include "platform/event_pump.h"
#include "win/win_handle_watcher.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvo {

// The event loop of the window program. Everything reaches the window
// thread as a window message, so that every message loop serves it: the
// core's waits, the program's own loop, and the loops of MessageBoxW and
// the file dialog, during which the core's pump is not called. A waiting
// thread waits on the watched handles (the COM port's read, the socket) and
// posts a message for each signalled one; the alarms have a SetTimer each
// (whole milliseconds, as coarse as the system's timer) and are also run on
// time by the pump's own waits. The pump waits with
// MsgWaitForMultipleObjectsEx, so windows are served while the core waits.
class WinWindowPump : public EventPump, public WinHandleWatcher {
public:
    WinWindowPump();
    ~WinWindowPump() override;
    WinWindowPump(const WinWindowPump&) = delete;
    WinWindowPump& operator=(const WinWindowPump&) = delete;

    void watch(void* handle, std::function<void()> action) override;
    void unwatch(void* handle) override;

    void runPending() override;
    void waitForEvents(double maxSeconds) override;
    std::unique_ptr<Alarm> makeAlarm(std::function<void()> action) override;

    // Offered every message the pump takes from the queue before it is
    // dispatched (the dialog's keyboard: IsDialogMessage); true = handled.
    void setMessageFilter(std::function<bool(void* msg)> filter) { filter_ = std::move(filter); }
    // WM_QUIT came while the core waited: the core's waits go on, and the
    // program's own loop ends when the command is over.
    bool quitSeen() const { return quitSeen_; }

    using TimePoint = std::chrono::steady_clock::time_point;

private:
    class WinAlarm;
    friend class WinAlarm;
    friend struct WinWindowPumpWindow;

    // Dispatches every queued message and runs the due alarms; true when anything ran.
    bool dispatchQueued();
    bool runDueAlarms();
    void onSignalled(void* handle);
    void onTimer(unsigned long long id);
    void waitingThread();
    // The waiting thread waits on the handle again.
    void rearm(void* handle);

    void* window_ = nullptr;  // HWND of the message-only window
    std::function<bool(void*)> filter_;
    bool quitSeen_ = false;

    struct Watched {
        void* handle;
        std::function<void()> action;
    };
    std::vector<Watched> watched_;    // the window thread's
    std::vector<WinAlarm*> alarms_;
    unsigned long long nextTimerId_ = 1;

    // Shared with the waiting thread.
    struct Waited {
        void* handle;
        bool armed;  // false from its message until the window thread has served it
    };
    std::mutex mutex_;
    std::condition_variable listTaken_;
    std::vector<Waited> waited_;
    unsigned long listVersion_ = 0;
    unsigned long takenVersion_ = 0;
    bool stopping_ = false;
    void* wake_ = nullptr;  // an auto-reset event: the list changed
    std::thread thread_;
};

} // namespace korvo
