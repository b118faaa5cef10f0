#pragma once

namespace korvo {

// Elapsed seconds with fractions from an arbitrary origin. Monotonic: the
// LocoNet supervisions compare differences of two readings, and a clock that
// jumps (time of day at midnight, NTP) would stretch or cut them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double seconds() const = 0;
};

} // namespace korvo
