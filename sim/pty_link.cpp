/*
 * Joins the simulator to a pseudo-terminal. open creates the pair and registers writeToPc as the
 * simulator's output; after that pollOnce passes on what the PC wrote and runs the due events.
 * unplug closes both ends for good while the scheduler can go on running.
 */
#include "pty_link.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace korvo::sim {

PtyLink::PtyLink(Simulator& simulator, RealTimeScheduler& scheduler) : simulator_(simulator), scheduler_(scheduler) {}

// The output handler holds `this`, so it is taken away before the object goes.
PtyLink::~PtyLink()
{
    simulator_.setPcOutput({});
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

// After a failure the descriptors opened so far stay in the members, and the destructor closes
// them.
bool PtyLink::open(std::string& error)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[256] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = slavePath_ + ": " + std::strerror(errno);
        return false;
    }
    // Raw bytes both ways until the PC sets its own line settings.
    termios settings{};
    ::tcgetattr(slave_, &settings);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    ::tcsetattr(slave_, TCSANOW, &settings);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Registered last, when the master no longer blocks; writeToPc relies on that to notice a full
    // queue.
    simulator_.setPcOutput([this](const Bytes& bytes, bool) { writeToPc(bytes); });
    return true;
}

bool PtyLink::pollOnce(double maxSeconds)
{
    double wait = maxSeconds;
    const double untilNext = scheduler_.secondsUntilNext();
    if (untilNext >= 0.0 && untilNext < wait)
        wait = untilNext;
    pollfd fd{master_, POLLIN, 0};
    // Rounded up to whole milliseconds, so that a wait below 1 ms does not become a busy loop.
    // After unplug the descriptor is -1, which poll ignores, and this is a plain sleep.
    const int ready = ::poll(&fd, 1, static_cast<int>(std::ceil(wait * 1000.0)));
    if (ready < 0 && errno != EINTR)
        return false;
    if (ready > 0 && (fd.revents & POLLIN) && !readFromPc())
        return false;
    scheduler_.runDue();
    return true;
}

bool PtyLink::readFromPc()
{
    std::uint8_t buffer[512];
    const ssize_t count = ::read(master_, buffer, sizeof buffer);
    // Linux reports EIO on the master while no slave is open; like EAGAIN and EINTR it counts as
    // nothing to read, not as a failed terminal.
    if (count > 0)
        simulator_.fromPc(Bytes(buffer, buffer + count));
    else if (count < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
        return false;
    return true;
}

void PtyLink::unplug()
{
    unplugged_ = true;
    // Swallows later messages, so none is written to a closed descriptor.
    simulator_.setPcOutput([](const Bytes&, bool) {});
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

void PtyLink::writeToPc(const Bytes& bytes)
{
    std::size_t done = 0;
    // Counts over the whole message and is not reset by progress: at most 20 waits of 100 ms,
    // about 2 seconds, before the rest is dropped.
    int stalls = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EAGAIN && ++stalls <= 20) {
            // The PC side does not read and its input queue is full: give it
            // a moment, then drop the rest as a line would.
            pollfd fd{master_, POLLOUT, 0};
            ::poll(&fd, 1, 100);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

} // namespace korvo::sim
