/*
 * Turns results, failures and flash addresses into report text, and hands each reported failure to
 * the registered watches and the observer.
 */
#include "commands/result.h"

namespace korvo {

std::string resultText(Result result)
{
    switch (result) {
    case kOk: return "ok";
    case kFailed: return "failed";
    case kWrongVersion: return "wrong version after the restart";
    case kUnrecognisedDeclined: return "unrecognised handheld, update declined";
    case kBadFirmwareFile: return "bad firmware file";
    case kStopped: return "stopped, not sent";
    case kHandheldGone: return "the handheld no longer answers";
    case kBadDataFile: return "bad data file";
    case kConfigurationNotVerified: return "configuration record not verified";
    case kPageNotVerified: return "page not verified";
    case kDeclined: return "declined";
    }
    // Reached by values without a case above, which are shown by number.
    return "result " + std::to_string(resultNumber(result));
}

std::string CommandFailure::text() const
{
    return (place.empty() ? "" : place + ": ") + command + ": " + what;
}

void CommandFailures::commandFailed(const std::string& command, const std::string& what)
{
    // The place is copied now, so a later change of place_ doesn't alter this failure.
    const CommandFailure failure{place_, command, what};
    // Each watch keeps only the latest failure.
    for (Watch* watch : watches_)
        watch->last_ = failure;
    if (observer_)
        observer_(failure);
}

std::string flashAddressText(int address)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Six digits, highest first, with leading zeros: 0xF8000 becomes 0x0F8000. Bits above 23 are
    // dropped.
    for (int shift = 20; shift >= 0; shift -= 4)
        text += digits[(address >> shift) & 0xF];
    return "0x" + text;
}

} // namespace korvo
