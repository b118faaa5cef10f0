/*
 * Decodes the server's byte stream and builds the lines sent to it. Chunks may end anywhere: the
 * splitter holds an unfinished line until a later chunk ends it, then the reader sorts it by its
 * token. LocoNet bytes and send failures pile up until a take call fetches and resets them, while
 * the counters keep running totals.
 */
#include "connection/lbserver_lines.h"

#include "text/number_text.h"

namespace korvo {

namespace {

// A note shows the start of a line only: a log line, not the whole junk.
constexpr std::size_t kNoteLineBytes = 80;

} // namespace

// The view given to `onLine` points into `line_`, which is cleared right after the call, so a
// handler that keeps the text must copy it.
void LineSplitter::feed(const Bytes& chunk, const std::function<void(std::string_view)>& onLine,
                        const std::function<void()>& onOverlong)
{
    for (const std::uint8_t b : chunk) {
        // CR LF ends a line at the CR; the LF then finds `line_` empty and reports nothing.
        if (b == '\r' || b == '\n') {
            if (overlong_) {
                ++overlongLines_;
                if (onOverlong)
                    onOverlong();
            } else if (!line_.empty())
                onLine(line_);
            line_.clear();
            overlong_ = false;
            continue;
        }
        if (overlong_)
            continue;
        // With a limit of 1024 a line of 1024 bytes still passes. Byte 1025 discards it, and the
        // rest is skipped up to the next line end.
        if (line_.size() >= maxLineBytes_) {
            overlong_ = true;
            line_.clear();
            continue;
        }
        line_.push_back(static_cast<char>(b));
    }
}

bool parseHexBytes(std::string_view text, Bytes& bytes)
{
    bytes.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // A pair must be followed by a blank or the end: "B2 01" passes, "B201" and "B2 0" do not.
        // On refusal `bytes` may still hold the pairs read before.
        if (i + 1 >= text.size() || (i + 2 < text.size() && text[i + 2] != ' '))
            return false;
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    // Text without a single pair is refused too, so a RECEIVE without bytes counts as dropped.
    return !bytes.empty();
}

std::string hexBytesText(const Bytes& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

Bytes lbServerSendLine(const Bytes& message)
{
    const std::string line = "SEND " + hexBytesText(message) + "\r\n";
    return Bytes(line.begin(), line.end());
}

void LbServerReader::feed(const Bytes& chunk)
{
    lines_.feed(
        chunk, [this](std::string_view line) { handleLine(line); },
        [this] {
            // The dropped text is already gone here, so the note gets an empty line.
            ++counters_.droppedLines;
            note("line dropped, longer than " + std::to_string(kLbServerMaxLineBytes) + " bytes", {});
        });
}

Bytes LbServerReader::takeLocoNetBytes()
{
    Bytes bytes;
    // The swap hands over the bytes and leaves `loconet_` empty, so none is returned twice.
    bytes.swap(loconet_);
    return bytes;
}

int LbServerReader::takeSendFailures()
{
    const int failures = sendFailures_;
    sendFailures_ = 0;
    return failures;
}

void LbServerReader::handleLine(std::string_view line)
{
    const auto blank = line.find(' ');
    const std::string_view token = line.substr(0, blank);
    // Without a blank the whole line is the token. The check is needed because npos + 1 wraps to 0
    // and would make the whole line the parameter as well.
    const std::string_view parameter = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
    if (token == "RECEIVE") {
        // Parsed into a local first, so a bad line adds nothing to `loconet_`.
        Bytes bytes;
        if (!parseHexBytes(parameter, bytes)) {
            ++counters_.droppedLines;
            note("line dropped, bad hex", line);
            return;
        }
        ++counters_.receiveLines;
        loconet_.insert(loconet_.end(), bytes.begin(), bytes.end());
    } else if (token == "SENT") {
        // Cut at the first blank, so a comment after ERROR does not hinder the match.
        const std::string_view outcome = parameter.substr(0, parameter.find(' '));
        if (outcome == "OK") {
            ++counters_.sentOk;
        } else if (outcome == "ERROR") {
            ++counters_.sentErrors;
            // Reset by takeSendFailures(), unlike the total in `counters_`.
            ++sendFailures_;
            note("the server could not send a message", line);
        } else {
            ++counters_.unknownLines;
            note("unknown line ignored", line);
        }
    } else if (token == "VERSION") {
        version_ = std::string(parameter);
    } else if (token == "TIMESTAMP" || token == "BREAK" || token == "ERROR") {
        ++counters_.otherLines;
        // TIMESTAMP lines are counted but not noted.
        if (token != "TIMESTAMP")
            note("server reports", line);
    } else {
        ++counters_.unknownLines;
        note("unknown line ignored", line);
    }
}

void LbServerReader::note(const std::string& what, std::string_view line)
{
    if (!note_)
        return;
    std::string text = "lbserver: " + what;
    if (!line.empty()) {
        text += ": ";
        text += line.substr(0, kNoteLineBytes);
        if (line.size() > kNoteLineBytes)
            text += " ...";
    }
    note_(text);
}

} // namespace korvo
