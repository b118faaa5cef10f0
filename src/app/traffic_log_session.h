#pragma once

#include "app/logging_user_interface.h"
#include "app/traffic_log.h"
#include "app/traffic_log_file.h"

#include <memory>
#include <string>

namespace korvo {

class LocoNetLink;

// A program's traffic log, assembled: the file, the writer, the user
// interface that records boxes and status lines on their way to the one
// shown, and the link's messages. Without a log file it only passes the
// user interface through. Made before the context whose link reports to it,
// so that it outlives that link.
class TrafficLogSession {
public:
    explicit TrafficLogSession(UserInterface& shown) : shown_(shown) {}
    ~TrafficLogSession();
    TrafficLogSession(const TrafficLogSession&) = delete;
    TrafficLogSession& operator=(const TrafficLogSession&) = delete;

    // Starts the log in `path` with a first line naming `program`. False, with
    // the system's reason, when the file cannot be written.
    bool open(const std::string& path, const Clock& clock, const std::string& program, std::string& error);
    // The user interface for the program's context: the logging one while a log is open.
    UserInterface& ui();
    // Records the link's messages from now on.
    void watch(LocoNetLink& link);

    // Null without a log.
    TrafficLog* log() { return log_.get(); }

private:
    UserInterface& shown_;
    TrafficLogFile file_;
    std::unique_ptr<TrafficLog> log_;
    std::unique_ptr<LoggingUserInterface> loggingUi_;
};

} // namespace korvo
