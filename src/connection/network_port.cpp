/*
 * Makes a network connection usable like a serial port. open() resolves the host and connects; raw
 * TCP then passes reads and writes straight to the stream, while the LbServer kind frames outgoing
 * bytes into messages in outgoing_ and collects decoded incoming bytes in input_. pull() does that
 * decoding and runs before a read, a count or a notification. Send failures found there are
 * counted and reported later through an alarm; close() drops all of this state.
 */
#include "connection/network_port.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace korvo {

namespace {

std::string connectErrorText(const NetworkAddress& address, const ConnectError& error)
{
    std::string text = hostAndPort(address) + ": ";
    switch (error.kind) {
    case ConnectErrorKind::Refused: return text + "Verbindung abgelehnt";
    case ConnectErrorKind::UnknownHost: return text + "Rechner nicht gefunden";
    case ConnectErrorKind::TimedOut:
        return text + "keine Antwort innerhalb von " + std::to_string(static_cast<int>(kConnectLimitSeconds)) + " s";
    case ConnectErrorKind::Other: break;
    }
    text += "Verbindung nicht möglich";
    return error.description.empty() ? text : text + " (" + error.description + ")";
}

// The length of a LocoNet message from its first two bytes; 0 while unknown.
std::size_t messageLength(const Bytes& message)
{
    // The top three bits of the first byte give the length: 0xB2 & 0xE0 is 0xA0, so four bytes.
    // From 0xE0 on the second byte holds the length, so one byte alone is not enough to tell. The
    // message must have at least one byte.
    switch (message[0] & 0xE0) {
    case 0x80: return 2;
    case 0xA0: return 4;
    case 0xC0: return 6;
    default: return message.size() >= 2 ? message[1] : 0;
    }
}

} // namespace

NetworkPort::NetworkPort(ByteStream& stream, EventPump& pump, HostResolver resolver)
    : stream_(stream), resolver_(std::move(resolver)), failureAlarm_(pump.makeAlarm([this] { reportFailures(); }))
{
    stream_.setReceiveHandler([this] { onStreamBytes(); });
}

NetworkPort::~NetworkPort() { stream_.setReceiveHandler({}); }

bool NetworkPort::open(const std::string& name, const LineSettings&, PortOpenError& error)
{
    // Closing first clears leftovers of the previous connection and leaves the port closed if a
    // step below fails.
    close();
    NetworkAddress address;
    if (!parseNetworkAddress(name, address, error.description))
        return false;
    ConnectError connectError;
    if (!connect(address, connectError)) {
        error.kind = PortOpenErrorKind::Other;
        error.description = connectErrorText(address, connectError);
        return false;
    }
    address_ = address;
    // A fresh reader starts without state of the last connection, and also without a note handler,
    // so the stored one is set again.
    reader_ = LbServerReader{};
    reader_.setNoteHandler(note_);
    return true;
}

bool NetworkPort::connect(const NetworkAddress& address, ConnectError& error)
{
    std::vector<std::string> addresses;
    if (!resolver_ || !resolver_(address.host, address.port, addresses, error))
        return false;
    // Remains the error when the resolver succeeds with an empty list; otherwise a failed attempt
    // replaces it.
    error = ConnectError{ConnectErrorKind::UnknownHost, {}};
    for (const std::string& numeric : addresses) {
        if (stream_.connect(numeric, address.port, kConnectLimitSeconds, error))
            return true;
        // An address that does not answer has used up the time a user waits.
        if (error.kind == ConnectErrorKind::TimedOut)
            break;
    }
    return false;
}

void NetworkPort::close()
{
    if (stream_.isOpen())
        stream_.close();
    address_.reset();
    input_.clear();
    outgoing_.clear();
    // Failures counted but not yet reported belong to the closed connection, so the count and its
    // alarm go together.
    pendingFailures_ = 0;
    failureAlarm_->stop();
}

bool NetworkPort::isOpen() const { return address_.has_value() && stream_.isOpen(); }

std::string NetworkPort::description() const { return address_ ? networkPortText(*address_) : std::string(); }

std::string NetworkPort::displayName() const { return address_ ? hostAndPort(*address_) : std::string(); }

void NetworkPort::setNoteHandler(std::function<void(const std::string&)> handler)
{
    note_ = std::move(handler);
    reader_.setNoteHandler(note_);
}

bool NetworkPort::write(const Bytes& bytes)
{
    if (!isOpen())
        return false;
    if (!lbServer())
        return stream_.write(bytes);
    // A SEND line carries whole messages: the bytes are framed as LocoNet
    // frames them, a byte outside a message is dropped.
    for (const std::uint8_t b : bytes) {
        // A set high bit starts a message, so an unfinished one before it is discarded: 0xA0 0x01
        // 0x83 leaves just 0x83 in outgoing_.
        if (b & 0x80)
            outgoing_.assign(1, b);
        else if (!outgoing_.empty())
            outgoing_.push_back(b);
        else
            continue;
        const std::size_t length = messageLength(outgoing_);
        // A length byte of 0 or 1 could never equal the size again, and the buffer would grow
        // until the next first byte.
        if (outgoing_.size() == 2 && length < 2) {
            outgoing_.clear();
        } else if (length != 0 && outgoing_.size() == length) {
            sendMessage(outgoing_);
            outgoing_.clear();
        }
    }
    return isOpen();
}

void NetworkPort::sendMessage(const Bytes& message) { stream_.write(lbServerSendLine(message)); }

void NetworkPort::pull()
{
    if (!lbServer() || !stream_.isOpen())
        return;
    while (stream_.bytesAvailable() > 0) {
        const Bytes chunk = stream_.read(0);
        if (chunk.empty())
            break;
        reader_.feed(chunk);
    }
    const Bytes bytes = reader_.takeLocoNetBytes();
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    if (const int failures = reader_.takeSendFailures(); failures > 0) {
        // Reported from the event loop, never from inside a caller's read.
        pendingFailures_ += failures;
        failureAlarm_->start(0.0);
    }
}

std::size_t NetworkPort::bytesAvailable()
{
    if (!isOpen())
        return 0;
    if (!lbServer())
        return stream_.bytesAvailable();
    pull();
    return input_.size();
}

Bytes NetworkPort::read(std::size_t maxBytes)
{
    if (!isOpen())
        return {};
    if (!lbServer())
        return stream_.read(maxBytes);
    pull();
    const std::size_t count = maxBytes == 0 ? input_.size() : std::min(maxBytes, input_.size());
    Bytes bytes(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

void NetworkPort::onStreamBytes()
{
    // Decoding comes before the checks, so send failures are found even with notification off or
    // no handler set.
    pull();
    // The handler reads everything waiting; a notification inside it adds nothing.
    if (!notify_ || !handler_ || inHandler_ || bytesAvailable() == 0)
        return;
    inHandler_ = true;
    handler_();
    inHandler_ = false;
}

void NetworkPort::reportFailures()
{
    while (pendingFailures_ > 0) {
        // Counted down before the call: a handler that closes the port sets the count to 0, and
        // the loop then ends.
        --pendingFailures_;
        if (failureHandler_)
            failureHandler_();
    }
}

} // namespace korvo
