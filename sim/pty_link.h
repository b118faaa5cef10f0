#pragma once

#include "real_time_scheduler.h"
#include "simulator.h"

#include <string>

namespace korvo::sim {

// The simulator on a pseudo-terminal: the PC opens the slave side like a
// serial port; what it writes reaches the simulator, and the simulator's
// messages to the PC are written back. POSIX only.
class PtyLink {
public:
    PtyLink(Simulator& simulator, RealTimeScheduler& scheduler);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Creates the pseudo-terminal. False with a description on failure.
    bool open(std::string& error);
    const std::string& slavePath() const { return slavePath_; }

    // Waits at most `maxSeconds` for bytes from the PC or the next simulator
    // event, then handles what is there. False when the terminal failed.
    bool pollOnce(double maxSeconds);

    // Closes the pseudo-terminal as a pulled-out interface disappears: the
    // PC's port sees a hang-up.
    void unplug();
    bool isUnplugged() const { return unplugged_; }

    // For a loop that polls more than the terminal: its descriptor, the read
    // of what the PC wrote (false when the terminal failed), and the write of
    // a message to the PC.
    int masterFd() const { return master_; }
    bool readFromPc();
    void writeToPc(const Bytes& bytes);

private:
    Simulator& simulator_;
    RealTimeScheduler& scheduler_;
    int master_ = -1;
    int slave_ = -1;   // kept open so the master never sees a hang-up between two clients
    std::string slavePath_;
    bool unplugged_ = false;
};

} // namespace korvo::sim
