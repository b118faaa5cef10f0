#pragma once

#include "platform/stop_request.h"

namespace korvo {

// SIGINT, SIGTERM and SIGHUP (the terminal or the ssh connection closed) stop
// the command line safely. The first one sets the stop request and wakes the
// event loop through a pipe, so that the run ends at its next request with the
// command station switched back. Further signals within 2 s of the first
// belong to the same stop; a later one ends the program at once with
// stopExitStatus() of the first. One instance at a time; the destructor
// restores the previous handlers.
class StopSignals {
public:
    explicit StopSignals(StopRequest& stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe or a handler could not be set up (signals then end
    // the program as they always do).
    bool installed() const { return installed_; }
    // Readable once a signal came: for the event loop to watch.
    int wakeDescriptor() const;
    // Empties the pipe. The first signal's number, 0 while none came.
    int takeSignal();

private:
    bool installed_ = false;
};

// The name of a stop signal for the user ("SIGINT", "SIGTERM", "SIGHUP").
const char* stopSignalName(int signalNumber);
// The exit status of a run stopped by the signal: kExitHangup for SIGHUP,
// kExitInterrupted otherwise.
int stopExitStatus(int signalNumber);

} // namespace korvo
