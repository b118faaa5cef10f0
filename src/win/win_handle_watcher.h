#pragma once

#include <functional>

namespace korvo {

// Calls an action from the event loop whenever a waitable handle (a HANDLE)
// is signalled: the command line's pump waits on the handles itself, the
// window program's has a thread wait on them for the window thread. The
// action resets a manual-reset event itself.
class WinHandleWatcher {
public:
    virtual ~WinHandleWatcher() = default;
    virtual void watch(void* handle, std::function<void()> action) = 0;
    virtual void unwatch(void* handle) = 0;
};

} // namespace korvo
