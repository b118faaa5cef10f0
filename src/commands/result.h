#pragma once

#include <functional>
#include <string>

namespace korvo {

// How an operation of the update ended. kOk goes on; any other result stops
// the sequence and the callers pass it on. The operation that found the
// failure has shown its box already. The service buttons show the number.
enum Result : int {
    kOk = 0,
    kFailed = 1,                 // a device did not answer in time or did not do what it should
    kWrongVersion = 2,           // the restarted handheld reports another version than the file's
    kUnrecognisedDeclined = 10,  // the user declined the update of an unrecognised handheld
    kBadFirmwareFile = 11,       // the firmware file is missing or not in order
    kStopped = 12,               // a stop was requested (a signal): the next request was not sent
    kHandheldGone = 13,          // two requests in a row unanswered, nothing heard in between: nothing more is sent
    kConfigurationNotVerified = 96,  // the configuration record did not read reliably or back as written
    kBadDataFile = 97,           // a data file is missing, unreadable or too short
    kPageNotVerified = 98,       // a page read back differently, or could not be read six times
    kDeclined = 99,              // the user answered No, or the edition does not flash this handheld
};

// What a result means, in a few words for a support person.
std::string resultText(Result result);

// A flash address as a support person reads it: "0x302000".
std::string flashAddressText(int address);

// Where the last command failure happened, for the report of a run: the place
// the flow is working on (a block and page) and the command that failed.
class FailurePlace {
public:
    // What the flow is working on now, e.g. "block 132, page 0x302000".
    void setPlace(std::string place) { place_ = std::move(place); }
    // Notes that `command` failed with `what` at the current place.
    void commandFailed(const std::string& command, const std::string& what)
    {
        failure_ = (place_.empty() ? "" : place_ + ": ") + command + ": " + what;
        if (observer_)
            observer_(failure_);
    }
    // Sees every failure as it is noted (a verbose terminal prints each).
    void setObserver(std::function<void(const std::string&)> observer) { observer_ = std::move(observer); }
    // The last failure noted, empty when none since clear().
    const std::string& lastFailure() const { return failure_; }
    void clear()
    {
        place_.clear();
        failure_.clear();
    }

private:
    std::string place_;
    std::string failure_;
    std::function<void(const std::string&)> observer_;
};

} // namespace korvo
