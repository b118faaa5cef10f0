#include "cli/stop_signals.h"

#include "cli/exit_status.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace korvo {

namespace {

// What the handler may touch: set before the handlers are installed.
StopRequest* gStop = nullptr;
int gWakePipe[2] = {-1, -1};
volatile std::sig_atomic_t gFirstSignal = 0;
struct sigaction gPrevious[2];
constexpr int kStopSignals[2] = {SIGINT, SIGTERM};

void onStopSignal(int number)
{
    if (gStop->requested()) {
        constexpr char kAtOnce[] = "\nkorvoupd-cli: zweites Signal, sofort beendet\n";
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kAtOnce, sizeof kAtOnce - 1);
        ::_exit(kExitInterrupted);
    }
    const int savedErrno = errno;
    gFirstSignal = number;
    gStop->request();
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(gWakePipe[1], &wake, 1);
    errno = savedErrno;
}

bool makePipe()
{
    if (::pipe(gWakePipe) != 0)
        return false;
    for (int end : gWakePipe) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

} // namespace

StopSignals::StopSignals(StopRequest& stop)
{
    gStop = &stop;
    gFirstSignal = 0;
    if (!makePipe())
        return;
    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : kStopSignals)
        sigaddset(&action.sa_mask, number);
    // No SA_RESTART: a question waiting for its answer line on the terminal
    // ends with No instead of holding the stop until someone types.
    action.sa_flags = 0;
    installed_ = true;
    for (std::size_t i = 0; i < 2; ++i)
        installed_ = ::sigaction(kStopSignals[i], &action, &gPrevious[i]) == 0 && installed_;
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < 2; ++i)
        ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    for (int& end : gWakePipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
    gStop = nullptr;
}

int StopSignals::wakeDescriptor() const { return gWakePipe[0]; }

int StopSignals::takeSignal()
{
    char drained[16];
    while (::read(gWakePipe[0], drained, sizeof drained) > 0) {
    }
    return gFirstSignal;
}

const char* stopSignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "Signal";
    }
}

} // namespace korvo
