#include "cli/console_stop.h"

#include "cli/exit_status.h"

#include <windows.h>

#include <atomic>

namespace korvo {

namespace {

// What the handler (on a thread of its own) touches: set before it is installed.
StopRequest* gStop = nullptr;
HANDLE gWake = nullptr;
HANDLE gFinished = nullptr;
std::atomic<int> gFirst{0};
std::atomic<ULONGLONG> gFirstAtMs{0};

// A stop within this time of the first one belongs to the same stop, as with
// the signals on Linux: a key held a moment too long repeats Ctrl-C.
constexpr ULONGLONG kSameStopMs = 2000;

// Windows ends the process 5 s after a close event; leave it a margin.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    ConsoleStopKind kind = ConsoleStopKind::Close;
    if (event == CTRL_C_EVENT)
        kind = ConsoleStopKind::CtrlC;
    else if (event == CTRL_BREAK_EVENT)
        kind = ConsoleStopKind::CtrlBreak;
    if (kind != ConsoleStopKind::Close && gStop->requested()) {
        if (::GetTickCount64() - gFirstAtMs.load() < kSameStopMs)
            return TRUE;
        // The traffic log has flushed every line since the first stop.
        constexpr char kAtOnce[] = "\nkorvoupd-cli: zweites Signal, sofort beendet\n";
        DWORD ignored = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kAtOnce, sizeof kAtOnce - 1, &ignored, nullptr);
        ::ExitProcess(static_cast<UINT>(consoleStopExitStatus(static_cast<ConsoleStopKind>(gFirst.load()))));
    }
    int none = 0;
    if (!gStop->requested())
        gFirstAtMs = ::GetTickCount64();
    gFirst.compare_exchange_strong(none, static_cast<int>(kind));
    gStop->request();
    ::SetEvent(gWake);
    if (kind == ConsoleStopKind::Close) {
        // Returning would end the process at once: let the run switch the
        // command station back while the system allows.
        ::WaitForSingleObject(gFinished, kCloseWaitMs);
        ::ExitProcess(kExitHangup);
    }
    return TRUE;
}

} // namespace

ConsoleStop::ConsoleStop(StopRequest& stop)
{
    gStop = &stop;
    gFirst = 0;
    gWake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gFinished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    installed_ = gWake && gFinished && ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ConsoleStop::~ConsoleStop()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    finished();
    if (gWake)
        ::CloseHandle(gWake);
    // gFinished stays: a close handler may still be waiting on it.
    gWake = nullptr;
}

void* ConsoleStop::wakeEvent() const { return gWake; }

ConsoleStopKind ConsoleStop::take()
{
    if (gWake)
        ::ResetEvent(gWake);
    return static_cast<ConsoleStopKind>(gFirst.load());
}

void ConsoleStop::finished()
{
    if (gFinished)
        ::SetEvent(gFinished);
}

int consoleStopExitStatus(ConsoleStopKind kind)
{
    return kind == ConsoleStopKind::Close ? kExitHangup : kExitInterrupted;
}

const char* consoleStopName(ConsoleStopKind kind)
{
    switch (kind) {
    case ConsoleStopKind::CtrlC: return "Strg+C";
    case ConsoleStopKind::CtrlBreak: return "Strg+Untbr";
    case ConsoleStopKind::Close: return "Schließen der Konsole";
    case ConsoleStopKind::None: break;
    }
    return "Signal";
}

} // namespace korvo
