#pragma once

#include <atomic>

namespace korvo {

// A request to stop the work in progress, set from outside the event loop (a
// signal handler): from then on the LocoNet link starts no new request, and
// what is under way ends in its own time. Setting and reading it is safe in a
// signal handler.
class StopRequest {
public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    std::atomic<bool> requested_{false};
};

} // namespace korvo
