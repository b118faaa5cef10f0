#pragma once

#include "loconet/link.h"
#include "platform/clock.h"
#include "platform/user_interface.h"

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace korvo {

// The record of a run for a support person: every LocoNet message out and in
// with its time, direction, bytes in hex and the device command it belongs to,
// every box with its answer and every change of the status line. Lines go
// into the stream's buffer; the stream is flushed when a box is shown (a
// user may leave the program there) and by flush().
//
//       12.345678 out    write_to_spibuf             ED 1F 08 66 33 ...
//       12.351200 in     echo write_to_spibuf        ED 1F 08 66 33 ...
//       12.363900 in     ack write_to_spibuf         B4 6D 7F 59
//       13.000000 box    "Timeout" "read_spibuf"
//       13.000000 answer Ok
//       13.000000 status "Fehler"
class TrafficLog : public TrafficObserver {
public:
    // Times are the seconds of `clock`, the clock of the run.
    TrafficLog(std::ostream& out, const Clock& clock);

    // The first line: which program, and the date and time it began.
    void begin(const std::string& program);

    // A message the link wrote for the device command `kind` (empty when it
    // has none, e.g. a message to LocoNet without a request).
    void messageWritten(double at, const Bytes& message, std::string_view kind) override;
    // A message received: the echo of the last one written, an answer to it, or another.
    void messageReceived(double at, const Bytes& message) override;

    void box(const std::string& title, const std::string& prompt);
    void answer(Answer answer);
    // A change of the status line; the same text again is no change.
    void status(const std::string& text);
    // Anything else worth knowing when the log is read: a version label, a stop.
    void note(const std::string& text);

    void flush();
    // From now on every line is flushed at once: the program may end at any moment.
    void flushEveryLine();

private:
    void messageLine(double at, std::string_view direction, std::string_view kind, std::span<const std::uint8_t> bytes);
    void textLine(std::string_view direction, const std::string& text);
    void endLine();

    std::ostream& out_;
    const Clock& clock_;
    std::string lastStatus_;
    bool anyStatus_ = false;
    std::string lastKind_;
    std::uint8_t lastWritten_[64]{};
    std::size_t lastWrittenLength_ = 0;
    bool flushEveryLine_ = false;
    std::string kind_;
    std::string line_;
};

// A text as one log line: control characters, quotes and backslashes escaped
// (the system's line break, character 13, becomes \r), in double quotes.
std::string quotedLogText(const std::string& text);

} // namespace korvo
