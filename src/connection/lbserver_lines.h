#pragma once

#include "platform/serial_port.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace korvo {

// The LocoNet-over-TCP line protocol of layout programs' LocoNet servers
// ("LbServer"): ASCII lines, a token, one blank, a parameter; LocoNet bytes as
// two hex digits separated by blanks. The client sends "SEND <bytes>"; the
// server sends "VERSION <text>", "RECEIVE <bytes>" for every message on
// LocoNet (the client's own ones included) and "SENT OK" or "SENT ERROR
// <comment>" for each SEND. Free of Qt and of any operating system, so that
// every front end can run it over its own socket.

// A line the protocol never needs is at most some hundred bytes; a longer one
// is dropped whole rather than decoded in parts.
inline constexpr std::size_t kLbServerMaxLineBytes = 1024;

// Cuts a byte stream into lines ending in CR, LF or both (any mix); empty
// lines are skipped, a line longer than the limit is dropped and counted.
// `onOverlong` is called where the dropped line ends, in its place among the
// lines, so that what is said about the lines keeps their order.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLineBytes = kLbServerMaxLineBytes) : maxLineBytes_(maxLineBytes) {}
    void feed(const Bytes& chunk, const std::function<void(std::string_view)>& onLine,
              const std::function<void()>& onOverlong = {});
    int overlongLines() const { return overlongLines_; }

private:
    std::size_t maxLineBytes_;
    std::string line_;
    bool overlong_ = false;
    int overlongLines_ = 0;
};

// "B2 01 00 4C" → the bytes. Every byte is exactly two hex digits (either
// case), the bytes separated by blanks; anything else is refused whole.
bool parseHexBytes(std::string_view text, Bytes& bytes);
// The bytes as two upper-case hex digits each, separated by blanks.
std::string hexBytesText(const Bytes& bytes);
// The line a client sends for one LocoNet message: "SEND B2 01 00 4C\r\n".
Bytes lbServerSendLine(const Bytes& message);

struct LbServerCounters {
    int receiveLines = 0;
    int sentOk = 0;
    int sentErrors = 0;
    int droppedLines = 0;   // over-long, or with bad hex: never decoded
    int unknownLines = 0;   // ignored
    int otherLines = 0;     // known but of no use here (TIMESTAMP, BREAK, ERROR ...)
};

// The client's side of what a server sends: the LocoNet bytes of the
// RECEIVE lines, in order, and the SENDs the server could not put on LocoNet.
// "SENT OK" is advisory only: servers send it before or after the echo, with
// or without the message's bytes; the echo in a RECEIVE line is what counts.
class LbServerReader {
public:
    void feed(const Bytes& chunk);
    // LocoNet bytes received since the last call.
    Bytes takeLocoNetBytes();
    // "SENT ERROR" lines since the last call: that many written messages did
    // not go out.
    int takeSendFailures();

    const LbServerCounters& counters() const { return counters_; }
    const std::string& serverVersion() const { return version_; }
    // Lines that were dropped or not understood, for a traffic log.
    void setNoteHandler(std::function<void(const std::string&)> handler) { note_ = std::move(handler); }

private:
    void handleLine(std::string_view line);
    void note(const std::string& what, std::string_view line);

    LineSplitter lines_;
    Bytes loconet_;
    int sendFailures_ = 0;
    std::string version_;
    LbServerCounters counters_;
    std::function<void(const std::string&)> note_;
};

} // namespace korvo
