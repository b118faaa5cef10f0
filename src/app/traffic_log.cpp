/*
 * Formats the events of a run as lines of text and writes them to the given stream. Messages carry
 * the time their caller passes and go through messageLine; boxes, answers, status changes and
 * notes are stamped from the clock in textLine. Both build their line in the shared line_, so
 * calls must not overlap, and both finish in endLine. messageWritten leaves behind the bytes and
 * command name from which messageReceived recognises an echo and labels an answer, so messages
 * must be reported in the order they happened.
 */
#include "app/traffic_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <ostream>

namespace korvo {

namespace {

constexpr std::size_t kDirectionColumn = 6;
constexpr std::size_t kKindColumn = 27; // "reply query_station_version"

// Answers the devices give, named for the reader of the log.
std::string_view answerName(std::uint8_t opcode)
{
    // messageReceived compares the result with "ack" and "reply" to decide whether to append the
    // command, so a word changed here must change there too.
    switch (opcode) {
    case kOpcodeBusy: return "busy";
    case kOpcodeLongAck: return "ack";                // the long acknowledgement
    case kOpcodeLocoRequest: return "loco request";   // a handheld announcing itself
    case kOpcodePeerTransfer: return "reply";         // the peer transfer that carries data and station answers
    default: return "";
    }
}

const char* answerWord(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return "Ok";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    }
    return "";
}

// "   12.345678 out    ": the time, then the direction in a column of its own.
void appendLineStart(std::string& text, double at, std::string_view direction)
{
    char time[32];
    // snprintf returns a negative number on failure; the max below turns that into no text instead
    // of a huge unsigned length.
    const int length = std::snprintf(time, sizeof time, "%12.6f ", at);
    text.append(time, static_cast<std::size_t>(std::max(length, 0)));
    text += direction;
    // The sizes are unsigned, so the difference is taken only when it is positive: "out" gets
    // three blanks, "answer" none.
    text.append(direction.size() < kDirectionColumn ? kDirectionColumn - direction.size() : 0, ' ');
    text += ' ';
}

} // namespace

std::string quotedLogText(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '\r': quoted += "\\r"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        default:
            // Where char is signed, the bytes of a UTF-8 umlaut are negative; without the cast
            // they would count as control characters. Byte 0x01 becomes \x01.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

TrafficLog::TrafficLog(std::ostream& out, const Clock& clock) : out_(out), clock_(clock) {}

void TrafficLog::begin(const std::string& program)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char started[32] = "";
    // Without a local time the buffer stays empty, and the header is written without a date.
    if (const std::tm* local = std::localtime(&now))
        std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S %z", local);
    out_ << "# " << program << " traffic log, started " << started << "\n"
         << "# seconds    dir    kind                        bytes (hex, checksum included)\n";
    endLine();
}

void TrafficLog::messageWritten(double at, const Bytes& message, std::string_view kind)
{
    lastKind_.assign(kind);
    // Only the bytes that fit lastWritten_ are kept. The echo of a longer message has a different
    // size from the one kept, so it is labelled by its opcode instead.
    lastWrittenLength_ = std::min(message.size(), sizeof lastWritten_);
    std::copy_n(message.begin(), lastWrittenLength_, lastWritten_);
    messageLine(at, "out", kind, message);
}

void TrafficLog::messageReceived(double at, const Bytes& message)
{
    // The length test keeps an empty message from passing as an echo before anything was written.
    // The kept bytes stay until the next messageWritten, so a second identical message is an echo
    // again.
    const bool echo = lastWrittenLength_ > 0 && message.size() == lastWrittenLength_ &&
                      std::equal(message.begin(), message.end(), lastWritten_);
    kind_.clear();
    if (echo) {
        kind_ = "echo ";
        kind_ += lastKind_;
    } else if (!message.empty()) {
        const std::string_view name = answerName(message[0]);
        kind_ = name;
        // Which request was on its way when it came.
        if ((name == "ack" || name == "reply") && !lastKind_.empty()) {
            kind_ += ' ';
            kind_ += lastKind_;
        }
    }
    messageLine(at, "in", kind_, message);
}

void TrafficLog::box(const std::string& title, const std::string& prompt)
{
    textLine("box", quotedLogText(title) + " " + quotedLogText(prompt));
    // The user may end the program while the box waits: the log so far is complete.
    out_.flush();
}

void TrafficLog::answer(Answer answer) { textLine("answer", answerWord(answer)); }

void TrafficLog::status(const std::string& text)
{
    // lastStatus_ starts empty; without anyStatus_ a first status that is empty would be taken for
    // a repeat and lost.
    if (anyStatus_ && text == lastStatus_)
        return;
    anyStatus_ = true;
    lastStatus_ = text;
    textLine("status", quotedLogText(text));
}

// The text goes out unquoted, so a line break in it would begin a line without time and direction.
void TrafficLog::note(const std::string& text) { textLine("note", text); }

void TrafficLog::flush() { out_.flush(); }

void TrafficLog::flushEveryLine()
{
    flushEveryLine_ = true;
    out_.flush();
}

void TrafficLog::messageLine(double at, std::string_view direction, std::string_view kind,
                             std::span<const std::uint8_t> bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // One buffer for every line: a whole update writes tens of thousands.
    std::string& text = line_;
    text.clear();
    appendLineStart(text, at, direction);
    text += kind;
    // A kind longer than the column is not cut; it pushes the bytes to the right.
    text.append(kind.size() < kKindColumn ? kKindColumn - kind.size() : 0, ' ');
    text += ' ';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    text += '\n';
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    endLine();
}

void TrafficLog::textLine(std::string_view direction, const std::string& text)
{
    line_.clear();
    appendLineStart(line_, clock_.seconds(), direction);
    line_ += text;
    line_ += '\n';
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    endLine();
}

void TrafficLog::endLine()
{
    if (flushEveryLine_)
        out_.flush();
}

} // namespace korvo
