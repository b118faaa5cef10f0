/*
 * Turns signalled handles and expired timers into messages to a hidden window, whose procedure
 * runs the matching action on the window thread. A second thread waits on the armed handles in
 * waited_, disarms a signalled one and posts a message; onSignalled then runs the action from
 * watched_ and arms the handle again. Changes to the shared list are counted, which lets unwatch
 * tell when the thread has let go of a handle. Alarms enter themselves in alarms_ and are run from
 * WM_TIMER as well as from the pump's own dispatching.
 */
#include "win/win_window_pump.h"

#include "win/win_due_alarms.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

// A watched handle was signalled: lParam holds it.
constexpr UINT kSignalledMessage = WM_APP + 0x4B0;
constexpr wchar_t kWindowClass[] = L"KorvoUpdPumpWindow";

} // namespace

struct WinWindowPumpWindow {
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Null until the constructor has stored the pump and again once the destructor has cleared
        // it; messages outside that span get the default handling.
        auto* pump = reinterpret_cast<WinWindowPump*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (pump && message == kSignalledMessage) {
            pump->onSignalled(reinterpret_cast<void*>(lParam));
            return 0;
        }
        if (pump && message == WM_TIMER) {
            pump->onTimer(static_cast<unsigned long long>(wParam));
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
};

// An alarm is in the pump's list from its construction to its destruction, and its destructor
// reaches into that list, so the pump must outlive it. Ids count up from 1 and are not handed out
// again, so a late WM_TIMER is not mistaken for a newer alarm's.
class WinWindowPump::WinAlarm : public Alarm {
public:
    WinAlarm(WinWindowPump& pump, std::function<void()> action)
        : pump_(pump), action_(std::move(action)), id_(pump.nextTimerId_++)
    {
        pump_.alarms_.push_back(this);
    }
    ~WinAlarm() override
    {
        stop();
        std::erase(pump_.alarms_, this);
    }

    // Starting an armed alarm again moves its due time, and SetTimer with the same id replaces the
    // running timer. Negative seconds count as 0. For 0.03125 s the alarm is due in 31250
    // microseconds and the timer is set to 32 ms.
    void start(double seconds) override
    {
        // Never before the limit it stands for: rounded up to whole microseconds.
        const auto delay = std::chrono::microseconds(static_cast<long long>(std::ceil(std::max(0.0, seconds) * 1e6)));
        due_ = std::chrono::steady_clock::now() + delay;
        armed_ = true;
        // The timer serves the alarm while another loop (a box) has the thread.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
        ::SetTimer(static_cast<HWND>(pump_.window_), static_cast<UINT_PTR>(id_),
                   static_cast<UINT>(std::clamp<long long>(ms, USER_TIMER_MINIMUM, 0x7FFFFFFF)), nullptr);
    }
    void stop() override
    {
        if (armed_)
            ::KillTimer(static_cast<HWND>(pump_.window_), static_cast<UINT_PTR>(id_));
        armed_ = false;
    }

    bool armed() const { return armed_; }
    TimePoint due() const { return due_; }
    unsigned long long id() const { return id_; }
    void fire()
    {
        // A Windows timer repeats until it is killed, so it is stopped here. Doing this before the
        // action lets the action start the same alarm again.
        stop();
        action_();
    }

private:
    WinWindowPump& pump_;
    std::function<void()> action_;
    unsigned long long id_;
    TimePoint due_{};
    bool armed_ = false;
};

WinWindowPump::WinWindowPump()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WinWindowPumpWindow::proc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass); // fails harmlessly for a second pump
    HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
    wake_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Started last, because the thread uses wake_ at once and posts to window_.
    thread_ = std::thread([this] { waitingThread(); });
}

WinWindowPump::~WinWindowPump()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::SetEvent(static_cast<HANDLE>(wake_));
    // The thread must have ended before the event it waits on and the window it posts to are
    // destroyed.
    thread_.join();
    ::CloseHandle(static_cast<HANDLE>(wake_));
    ::SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA, 0);
    ::DestroyWindow(static_cast<HWND>(window_));
}

void WinWindowPump::watch(void* handle, std::function<void()> action)
{
    // Watching a handle a second time replaces its action.
    unwatch(handle);
    watched_.push_back({handle, std::move(action)});
    {
        const std::lock_guard lock(mutex_);
        // The thread copies the list only between two waits, so it has to be woken to take in the
        // new handle.
        waited_.push_back({handle, true});
        ++listVersion_;
    }
    ::SetEvent(static_cast<HANDLE>(wake_));
}

void WinWindowPump::unwatch(void* handle)
{
    if (std::erase_if(watched_, [handle](const Watched& w) { return w.handle == handle; }) == 0)
        return;
    std::unique_lock lock(mutex_);
    std::erase_if(waited_, [handle](const Waited& w) { return w.handle == handle; });
    // The number of the list without this handle. If it rises from 4 to 5, the wait below ends
    // once the thread has taken list 5 or a later one. The wait releases the mutex meanwhile,
    // which the thread needs to copy the list.
    const unsigned long version = ++listVersion_;
    ::SetEvent(static_cast<HANDLE>(wake_));
    // The caller may close the handle next: the thread must not wait on it any more.
    listTaken_.wait(lock, [&] { return takenVersion_ >= version || stopping_; });
}

void WinWindowPump::waitingThread()
{
    std::vector<HANDLE> handles;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            // wake_ has index 0, so the first armed handle has index 1. One wait takes at most 64
            // handles, which leaves room for 63 armed ones.
            handles.assign(1, static_cast<HANDLE>(wake_));
            for (const Waited& w : waited_)
                if (w.armed)
                    handles.push_back(static_cast<HANDLE>(w.handle));
            takenVersion_ = listVersion_;
        }
        listTaken_.notify_all();
        const DWORD result =
            ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        // Index 0 only means that the list changed or the pump is stopping; the next round deals
        // with both.
        if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()) {
            HANDLE signalled = handles[result - WAIT_OBJECT_0];
            {
                // Not waited on again until the window thread has served it:
                // a manual-reset event stays signalled until its action runs.
                std::lock_guard lock(mutex_);
                for (Waited& w : waited_)
                    if (w.handle == signalled)
                        w.armed = false;
            }
            ::PostMessageW(static_cast<HWND>(window_), kSignalledMessage, 0, reinterpret_cast<LPARAM>(signalled));
        } else if (result == WAIT_FAILED) {
            // A handle closed under the wait: the list is taken afresh.
            ::Sleep(1);
        }
    }
}

void WinWindowPump::rearm(void* handle)
{
    {
        const std::lock_guard lock(mutex_);
        // A handle that its own action has unwatched is no longer in the list, so nothing is armed
        // for it.
        for (Waited& w : waited_)
            if (w.handle == handle)
                w.armed = true;
        ++listVersion_;
    }
    ::SetEvent(static_cast<HANDLE>(wake_));
}

void WinWindowPump::onSignalled(void* handle)
{
    const auto it = std::find_if(watched_.begin(), watched_.end(), [handle](const Watched& w) { return w.handle == handle; });
    if (it == watched_.end())
        return; // unwatched since
    // A copy, because the action may call watch or unwatch, which change watched_ and could
    // destroy the function while it runs.
    const std::function<void()> action = it->action;
    action();
    rearm(handle);
}

void WinWindowPump::onTimer(unsigned long long id)
{
    // Also run any other alarm that is due; a timer whose alarm ran already is stale.
    for (WinAlarm* alarm : alarms_) {
        if (alarm->id() == id && !alarm->armed())
            ::KillTimer(static_cast<HWND>(window_), static_cast<UINT_PTR>(id));
    }
    runDueAlarms();
}

bool WinWindowPump::runDueAlarms()
{
    return fireDueAlarms(alarms_);
}

bool WinWindowPump::dispatchQueued()
{
    bool ran = runDueAlarms();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // For the program's own loop, once the core's work is done.
            quitSeen_ = true;
            continue;
        }
        ran = true;
        if (filter_ && filter_(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // A second pass for alarms that came due while messages were served. It stands first in the
    // expression so that it runs even when ran is already true.
    return runDueAlarms() || ran;
}

void WinWindowPump::runPending()
{
    // Comes back after a short moment when nothing was pending, as the Qt loop does.
    if (!dispatchQueued())
        waitForEvents(0.001);
}

void WinWindowPump::waitForEvents(double maxSeconds)
{
    // Anything served ends the call early, so a return does not mean that maxSeconds have passed.
    if (dispatchQueued())
        return;
    double ms = std::ceil(std::max(0.0, maxSeconds) * 1000.0);
    // Sleep no longer than the next alarm.
    const TimePoint now = std::chrono::steady_clock::now();
    for (const WinAlarm* alarm : alarms_) {
        if (!alarm->armed())
            continue;
        // An overdue alarm gives 0, so there is no sleep. With half a second allowed and an alarm
        // 20 ms away, the wait is 20 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(alarm->due() - now).count();
        ms = std::min(ms, static_cast<double>(std::max<long long>(left, 0)));
    }
    // The cap keeps the cast within range and stays below 0xFFFFFFFF, which would mean an endless
    // wait.
    const DWORD waitMs = ms >= 0xFFFFFFF0 ? 0xFFFFFFF0UL : static_cast<DWORD>(ms);
    ::MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    dispatchQueued();
}

std::unique_ptr<Alarm> WinWindowPump::makeAlarm(std::function<void()> action)
{
    return std::make_unique<WinAlarm>(*this, std::move(action));
}

} // namespace korvo
