#pragma once

#include "lbserver_session.h"
#include "real_time_scheduler.h"
#include "simulator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvo::sim {

// The simulated bus served on 127.0.0.1: as a LocoNet server of the line
// protocol (every client gets every message) and as raw LocoNet bytes (as a
// serial-to-network server passes them). POSIX only.
class NetworkServer {
public:
    NetworkServer(Simulator& simulator, RealTimeScheduler& scheduler);
    ~NetworkServer();
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    // Listen on 127.0.0.1 at `port` (0: a free one). False with a description.
    bool listenLbServer(int port, const LbServerBehaviour& behaviour, std::string& error);
    bool listenRawTcp(int port, std::string& error);
    int lbServerPort() const { return lbServerPort_; }
    int rawTcpPort() const { return rawTcpPort_; }

    // A message on the bus, to every client.
    void deliver(const Bytes& message, bool echo);

    // Waits at most `maxSeconds` (or until the next simulator event) for
    // connections, bytes from clients or `extraFd` being readable (then
    // `onExtra` runs; false from it ends the poll with false), handles them
    // and runs the events that are due.
    bool pollOnce(double maxSeconds, int extraFd = -1, const std::function<bool()>& onExtra = {});

    // Ends every connection, as a pulled-out interface or a crashed server would.
    void dropClients();
    int clientCount() const { return static_cast<int>(clients_.size()); }

private:
    struct Client {
        int fd = -1;
        std::unique_ptr<LbServerSession> session;  // none: raw bytes
    };
    bool listenOn(int port, int& fd, int& boundPort, std::string& error);
    void accept(int listener, bool lbServer);
    void readFrom(Client& client);
    static void writeTo(int fd, const Bytes& bytes);

    Simulator& simulator_;
    RealTimeScheduler& scheduler_;
    LbServerBehaviour behaviour_;
    int lbServerFd_ = -1;
    int rawTcpFd_ = -1;
    int lbServerPort_ = 0;
    int rawTcpPort_ = 0;
    std::vector<std::unique_ptr<Client>> clients_;
};

} // namespace korvo::sim
