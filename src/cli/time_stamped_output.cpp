/*
 * Passes characters on to another stream buffer and puts a time stamp before the first character
 * of each line. No buffer area is set up, so characters arrive one by one in overflow, where
 * atLineStart_ tells whether a stamp is due.
 */
#include "cli/time_stamped_output.h"

#include <chrono>
#include <ctime>

namespace korvo {

std::string localTimeOfDay()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The target is not owned and must outlive this object.
TimeStampedOutput::TimeStampedOutput(std::streambuf* target, std::function<std::string()> timeOfDay)
    : target_(target), timeOfDay_(timeOfDay ? std::move(timeOfDay) : std::function<std::string()>(localTimeOfDay))
{
}

int TimeStampedOutput::overflow(int c)
{
    // Nothing to write; not_eof reports success, since returning eof would mean failure.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    // Stamping waits for the next line's first character, so the time is that of its start and no
    // stamp trails the last line.
    if (atLineStart_) {
        const std::string stamp = timeOfDay_() + " ";
        if (target_->sputn(stamp.data(), static_cast<std::streamsize>(stamp.size())) !=
            static_cast<std::streamsize>(stamp.size()))
            return traits_type::eof();
        atLineStart_ = false;
    }
    if (traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(c)), traits_type::eof()))
        return traits_type::eof();
    atLineStart_ = traits_type::to_char_type(c) == '\n';
    return c;
}

int TimeStampedOutput::sync() { return target_->pubsync(); }

} // namespace korvo
