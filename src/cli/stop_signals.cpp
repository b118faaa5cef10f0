#include "cli/stop_signals.h"

#include "cli/exit_status.h"

#include <cerrno>
#include <iterator>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace korvo {

namespace {

// What the handler may touch: set before the handlers are installed.
StopRequest* gStop = nullptr;
int gWakePipe[2] = {-1, -1};
volatile std::sig_atomic_t gFirstSignal = 0;
// When the first signal came (monotonic clock), written only by the handler,
// which the stop signals cannot interrupt (they are masked while it runs).
timespec gFirstSignalAt{};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kStopSignalCount = std::size(kStopSignals);
struct sigaction gPrevious[kStopSignalCount];

// A signal within this time of the first one belongs to the same stop: a
// process group signalled by `timeout` or a closing terminal gets it twice.
constexpr long long kSameStopNanoseconds = 2'000'000'000;

long long nanosecondsSince(const timespec& start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<long long>(now.tv_sec) - start.tv_sec) * 1'000'000'000LL + (now.tv_nsec - start.tv_nsec);
}

void onStopSignal(int number)
{
    if (gStop->requested()) {
        if (nanosecondsSince(gFirstSignalAt) < kSameStopNanoseconds)
            return;
        // The traffic log has flushed every line since the first signal.
        constexpr char kAtOnce[] = "\nkorvoupd-cli: zweites Signal, sofort beendet\n";
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kAtOnce, sizeof kAtOnce - 1);
        ::_exit(stopExitStatus(gFirstSignal));
    }
    const int savedErrno = errno;
    ::clock_gettime(CLOCK_MONOTONIC, &gFirstSignalAt);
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
    for (std::size_t i = 0; i < kStopSignalCount; ++i)
        installed_ = ::sigaction(kStopSignals[i], &action, &gPrevious[i]) == 0 && installed_;
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < kStopSignalCount; ++i)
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
    case SIGHUP: return "SIGHUP";
    default: return "Signal";
    }
}

int stopExitStatus(int signalNumber)
{
    return signalNumber == SIGHUP ? kExitHangup : kExitInterrupted;
}

} // namespace korvo
