#pragma once

#include "app/context.h"
#include "app/run_progress.h"
#include "app/traffic_log_session.h"

#include <string>

namespace korvo {

class NetworkPort;
class TrafficLog;

// What every front end assembles around the core, in the order it has to
// be built: the traffic log for support (opened first, so that it sees
// everything), the progress tracker over the front end's own user interface,
// and the context whose link reports to both. The port's receive
// notification goes to the link.
class Program {
public:
    // `logPath` empty: no traffic log. `program` names the program and its
    // version in the log's first line.
    Program(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& shown, const std::string& logPath,
            const std::string& program, const Edition& edition = editionFor(buildEditionCode()));
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // A log was asked for and could not be written; logError() says why.
    bool logFailed() const { return !logPath_.empty() && !logOpen_; }
    const std::string& logError() const { return logError_; }
    // Null without a log.
    TrafficLog* log() { return trafficLog_.log(); }
    // The network port's notes (LbServer lines dropped) go into the log.
    void takeNotesOf(NetworkPort& networkPort);

    // Ends a command in the middle, before the process ends: the command
    // station switched back, the log written out. False while the link is
    // inside its own transport work (a paced write, its echo box): then the
    // front end tries again a moment later.
    bool prepareEndDuringCommand();

private:
    SerialPort& port_;
    NetworkPort* networkPort_ = nullptr;
    std::string logPath_;
    TrafficLogSession trafficLog_;
    std::string logError_;
    bool logOpen_ = false;

public:
    RunProgressTracker progress;
    Context ctx;
};

} // namespace korvo
