#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvo {

// How an operation of the update ended. kOk goes on; any other result stops
// the sequence and the callers pass it on. The operation that found the
// failure has shown its box already. The service buttons show the number
// (resultNumber).
enum class Result : int {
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
using enum Result;

// The number a result is shown with.
constexpr int resultNumber(Result result) { return static_cast<int>(result); }

// What a result means, in a few words for a support person.
std::string resultText(Result result);

// A flash address as a support person reads it: "0x302000".
std::string flashAddressText(int address);

// A device command that failed after its retries, with what the flow was
// working on when it failed.
struct CommandFailure {
    std::string place;    // "block 132, page 0x302000"; empty outside a named place
    std::string command;  // "write_to_spibuf"
    std::string what;     // "Timeout"
    // "block 132, page 0x302000: write_to_spibuf: Timeout"
    std::string text() const;
};

// The command failures of one device. A flow names what it works on for as
// long as a Place it asked for lives, and a step sees the failures noted
// while a Watch it asked for lives: each failure carries its own place, and
// nothing is set or cleared by hand between steps.
class CommandFailures {
public:
    CommandFailures() = default;
    CommandFailures(const CommandFailures&) = delete;
    CommandFailures& operator=(const CommandFailures&) = delete;

    // The place a flow works on, e.g. "block 132, page 0x302000", until it
    // goes out of scope; then the enclosing one holds again.
    class [[nodiscard]] Place {
    public:
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place() { failures_.place_ = std::move(enclosing_); }

    private:
        friend class CommandFailures;
        Place(CommandFailures& failures, std::string place)
            : failures_(failures), enclosing_(std::exchange(failures.place_, std::move(place)))
        {
        }
        CommandFailures& failures_;
        std::string enclosing_;
    };
    Place at(std::string place) { return Place(*this, std::move(place)); }

    // The failures noted while it lives (watches may nest).
    class [[nodiscard]] Watch {
    public:
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        ~Watch() { std::erase(failures_.watches_, this); }
        // The last failure noted since the watch began.
        const std::optional<CommandFailure>& last() const { return last_; }

    private:
        friend class CommandFailures;
        explicit Watch(CommandFailures& failures) : failures_(failures) { failures_.watches_.push_back(this); }
        CommandFailures& failures_;
        std::optional<CommandFailure> last_;
    };
    Watch watch() { return Watch(*this); }

    // Notes that `command` failed with `what` at the current place.
    void commandFailed(const std::string& command, const std::string& what);
    // Sees every failure as it is noted (a verbose terminal prints each).
    void setObserver(std::function<void(const CommandFailure&)> observer) { observer_ = std::move(observer); }

private:
    std::string place_;
    std::vector<Watch*> watches_;
    std::function<void(const CommandFailure&)> observer_;
};

} // namespace korvo
