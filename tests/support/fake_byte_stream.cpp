/*
 * Incoming bytes wait on the event pump until due, then join an input buffer that read drains from
 * the front; outgoing bytes go into a log stamped with virtual time.
 */
#include "fake_byte_stream.h"

#include <algorithm>

namespace korvo::test {

bool FakeByteStream::connect(const std::string& address, int port, double limitSeconds, ConnectError& error)
{
    // Noted before any refusal is decided, so failed attempts are listed too.
    connectAttempts.push_back(address);
    connectedHost = address;
    connectedPort = port;
    connectLimit = limitSeconds;
    const auto refused = refuseAt.find(address);
    // An address's own entry in refuseAt wins over refuseWith.
    if (refuseWith || refused != refuseAt.end()) {
        error.kind = refused != refuseAt.end() ? refused->second : *refuseWith;
        error.description = "refused by the test";
        return false;
    }
    open_ = true;
    input_.clear();
    return true;
}

bool FakeByteStream::write(const Bytes& bytes)
{
    if (!open_)
        return false;
    // Logged before onWrite runs, so the callback already finds this write in the log.
    writes.emplace_back(pump_.clock().seconds(), bytes);
    if (onWrite)
        onWrite(bytes);
    return true;
}

Bytes FakeByteStream::read(std::size_t maxBytes)
{
    // Zero means everything buffered; with 10 bytes waiting, read(4) returns 4 and leaves 6.
    const std::size_t count = maxBytes == 0 ? input_.size() : std::min(maxBytes, input_.size());
    Bytes bytes(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

void FakeByteStream::receive(const Bytes& bytes, double delay)
{
    pump_.scheduleIn(delay, [this, bytes] {
        // Checked on delivery, not when scheduled: bytes due while the connection is closed are
        // dropped.
        if (!open_)
            return;
        input_.insert(input_.end(), bytes.begin(), bytes.end());
        if (handler_)
            handler_();
    });
}

std::string FakeByteStream::writtenText() const
{
    std::string text;
    for (const auto& [at, bytes] : writes)
        text.append(bytes.begin(), bytes.end());
    return text;
}

} // namespace korvo::test
