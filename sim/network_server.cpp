/*
 * Connects TCP clients on the loopback interface with the simulator through two listeners: one
 * gives each client an LbServerSession that speaks in lines, the other passes raw bytes. pollOnce
 * drives it all: it waits for input or the next scheduled event, accepts and reads clients, then
 * runs what is due. Client input reaches the simulator through fromPc, and deliver hands a bus
 * message to the clients. A connection that ends while being read is marked with fd -1 and removed
 * at the end of that pass.
 */
#include "network_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvo::sim {

NetworkServer::NetworkServer(Simulator& simulator, RealTimeScheduler& scheduler)
    : simulator_(simulator), scheduler_(scheduler)
{
}

NetworkServer::~NetworkServer()
{
    dropClients();
    for (const int fd : {lbServerFd_, rawTcpFd_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// With port 0 the system picks a free port, which is why boundPort is read back with getsockname.
// On failure fd ends as -1, which the destructor skips and poll ignores.
bool NetworkServer::listenOn(int port, int& fd, int& boundPort, std::string& error)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The message is built before close, which could change errno.
        error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
        return false;
    }
    boundPort = ntohs(address.sin_port);
    return true;
}

bool NetworkServer::listenLbServer(int port, const LbServerBehaviour& behaviour, std::string& error)
{
    behaviour_ = behaviour;
    return listenOn(port, lbServerFd_, lbServerPort_, error);
}

bool NetworkServer::listenRawTcp(int port, std::string& error) { return listenOn(port, rawTcpFd_, rawTcpPort_, error); }

void NetworkServer::accept(int listener, bool lbServer)
{
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Every message goes out at once, as a LocoNet interface passes it on.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    if (lbServer) {
        // The session writes through the captured descriptor number and does not own it; closing
        // is left to readFrom and dropClients.
        client->session = std::make_unique<LbServerSession>(
            behaviour_, [fd](const Bytes& bytes) { writeTo(fd, bytes); },
            [this](const Bytes& message) {
                simulator_.fromPc(message, behaviour_.order == LbServerOrder::OwnEchoFirst);
            });
        client->session->start();
    }
    clients_.push_back(std::move(client));
}

void NetworkServer::deliver(const Bytes& message, bool echo)
{
    for (const auto& client : clients_) {
        if (client->session)
            client->session->fromBus(message, echo);
        else
            writeTo(client->fd, message);
    }
}

// A count of 0 means the peer closed the connection. TCP keeps no message boundaries, so one chunk
// may hold part of a message or several; raw clients' chunks are passed on exactly as read.
void NetworkServer::readFrom(Client& client)
{
    std::uint8_t buffer[4096];
    const ssize_t count = ::read(client.fd, buffer, sizeof buffer);
    if (count <= 0) {
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        ::close(client.fd);
        client.fd = -1;
        return;
    }
    const Bytes bytes(buffer, buffer + count);
    if (client.session)
        client.session->fromClient(bytes);
    else
        simulator_.fromPc(bytes);
}

// send may take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL makes a closed
// peer an error return instead of a SIGPIPE that would end the process.
void NetworkServer::writeTo(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return;   // a client that went away; its read end notices
    }
}

// Returns false when poll fails or onExtra returns false; in the latter case clients and due
// events are still served in this pass. An interrupted poll counts as a pass without input.
bool NetworkServer::pollOnce(double maxSeconds, int extraFd, const std::function<bool()>& onExtra)
{
    double wait = maxSeconds;
    const double untilNext = scheduler_.secondsUntilNext();
    if (untilNext >= 0.0 && untilNext < wait)
        wait = untilNext;
    std::vector<pollfd> fds;
    for (const int fd : {extraFd, lbServerFd_, rawTcpFd_})
        fds.push_back(pollfd{fd, POLLIN, 0});
    // Client k sits at index k + 3, after the three fixed descriptors. The read loop relies on
    // this, so no client may be removed before that loop is done.
    for (const auto& client : clients_)
        fds.push_back(pollfd{client->fd, POLLIN, 0});
    // Rounded up to whole milliseconds: 0.4 ms becomes 1, where rounding down would give 0 and
    // make the caller spin until the event is due.
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::ceil(wait * 1000.0)));
    if (ready < 0 && errno != EINTR)
        return false;
    bool ok = true;
    if (ready > 0) {
        if (fds[0].revents & POLLIN)
            ok = !onExtra || onExtra();
        if (fds[1].revents & POLLIN)
            accept(lbServerFd_, true);
        if (fds[2].revents & POLLIN)
            accept(rawTcpFd_, false);
        // Clients accepted just now are not in `fds`; they are polled next time.
        for (std::size_t i = 3; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                readFrom(*clients_[i - 3]);
        }
        std::erase_if(clients_, [](const auto& client) { return client->fd < 0; });
    }
    scheduler_.runDue();
    return ok;
}

void NetworkServer::dropClients()
{
    for (const auto& client : clients_) {
        if (client->fd >= 0)
            ::close(client->fd);
    }
    clients_.clear();
}

} // namespace korvo::sim
