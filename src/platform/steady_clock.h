#pragma once

#include "platform/clock.h"

#include <chrono>

namespace korvo {

// The real clock of the front ends: std::chrono::steady_clock, never time of day.
class SteadyClock : public Clock {
public:
    double seconds() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
    }

private:
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

} // namespace korvo
