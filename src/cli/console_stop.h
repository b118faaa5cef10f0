#pragma once

#include "platform/stop_request.h"

namespace korvo {

// How a Windows console run was asked to stop.
enum class ConsoleStopKind {
    None,
    CtrlC,      // as SIGINT on Linux
    CtrlBreak,  // as SIGINT on Linux
    Close,      // the console window closed, the user logs off, the system shuts down: as SIGHUP
};

// Ctrl-C, Ctrl-Break and closing the console stop the Windows command line
// safely (SetConsoleCtrlHandler). The first one sets the stop request and an
// event the event loop watches. A further Ctrl-C or Ctrl-Break within 2 s of
// the first belongs to the same stop; a later one ends the program at once
// with consoleStopExitStatus() of the first. Windows ends a process a few
// seconds after its console was closed: the handler holds that close until
// finished() was called or the time runs out, then ends the process with
// kExitHangup. One instance at a time.
class ConsoleStop {
public:
    explicit ConsoleStop(StopRequest& stop);
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    bool installed() const { return installed_; }
    // A manual-reset event (HANDLE), set once a stop came: for the event loop.
    void* wakeEvent() const;
    // Resets the event. The first stop's kind, None while none came.
    ConsoleStopKind take();
    // The run has ended: a console close may end the process now.
    void finished();

private:
    bool installed_ = false;
};

// The exit status of a run stopped this way: kExitHangup for a console
// close, kExitInterrupted otherwise.
int consoleStopExitStatus(ConsoleStopKind kind);
// The name of a stop for the user ("Strg+C").
const char* consoleStopName(ConsoleStopKind kind);

} // namespace korvo
