#pragma once

#include <functional>
#include <streambuf>
#include <string>

namespace korvo {

// Puts the time of day ("HH:MM:SS ") before every line written through it,
// for output that goes into a file or a pipe, where a reader later wants to
// know when each line came. Writes through to `target`.
class TimeStampedOutput : public std::streambuf {
public:
    // `timeOfDay` gives the stamp, "14:03:27"; by default the local time.
    explicit TimeStampedOutput(std::streambuf* target, std::function<std::string()> timeOfDay = {});

protected:
    int overflow(int c) override;
    int sync() override;

private:
    std::streambuf* target_;
    std::function<std::string()> timeOfDay_;
    bool atLineStart_ = true;
};

// The local time of day as "HH:MM:SS".
std::string localTimeOfDay();

} // namespace korvo
