// What a LocoNet server sends, of any content: lines of any length and bytes,
// CR and LF in any mix, hex good and bad, cut into chunks the input chooses.
// The reader must give what a reference kept apart from its code gives for
// the whole input at once: the LocoNet bytes of exactly the well-formed
// RECEIVE lines, in order, each count and send failure, the server's version
// and the same notes in the same order, whatever the chunks. No line it hands
// on holds a line end or exceeds the bound; a note is one short line.
//
// Input: byte 0 picks the chunk sizes (see chunkSize), byte 1 the bound of a
// second line splitter run alongside; the rest is what the server sends.
#include "connection/lbserver_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using korvo::Bytes;

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Blank-separated words of exactly two hex digits, at least one.
bool referenceHex(std::string_view text, Bytes& bytes)
{
    bytes.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        if (!word.empty()) {
            if (word.size() != 2 || !isHexDigit(word[0]) || !isHexDigit(word[1]))
                return false;
            bytes.push_back(static_cast<std::uint8_t>(hexValue(word[0]) * 16 + hexValue(word[1])));
        }
        start = end + 1;
    }
    return !bytes.empty();
}

// The lines of the whole input: split at every CR and LF, the empty ones left
// out, the over-long ones counted; a last line without an end is not a line yet.
struct ReferenceLines {
    std::vector<std::string> lines;
    int overlong = 0;
};

ReferenceLines referenceLines(const Bytes& input, std::size_t bound)
{
    ReferenceLines result;
    std::string line;
    for (const std::uint8_t b : input) {
        if (b != '\r' && b != '\n') {
            line.push_back(static_cast<char>(b));
            continue;
        }
        if (line.size() > bound)
            ++result.overlong;
        else if (!line.empty())
            result.lines.push_back(line);
        line.clear();
    }
    return result;
}

struct Expected {
    Bytes loconet;
    korvo::LbServerCounters counters;
    std::string version;
    int notes = 0;
};

Expected referenceReader(const Bytes& input)
{
    Expected e;
    const ReferenceLines split = referenceLines(input, korvo::kLbServerMaxLineBytes);
    e.counters.droppedLines = split.overlong;
    e.notes = split.overlong;
    for (const std::string& line : split.lines) {
        const std::size_t blank = line.find(' ');
        const std::string token = line.substr(0, blank);
        const std::string parameter = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        const std::string firstWord = parameter.substr(0, parameter.find(' '));
        Bytes bytes;
        if (token == "RECEIVE" && referenceHex(parameter, bytes)) {
            ++e.counters.receiveLines;
            e.loconet.insert(e.loconet.end(), bytes.begin(), bytes.end());
        } else if (token == "RECEIVE") {
            ++e.counters.droppedLines;
            ++e.notes;
        } else if (token == "SENT" && firstWord == "OK") {
            ++e.counters.sentOk;
        } else if (token == "SENT" && firstWord == "ERROR") {
            ++e.counters.sentErrors;
            ++e.notes;
        } else if (token == "VERSION") {
            e.version = parameter;
        } else if (token == "TIMESTAMP" || token == "BREAK" || token == "ERROR") {
            ++e.counters.otherLines;
            e.notes += token == "TIMESTAMP" ? 0 : 1;
        } else {
            ++e.counters.unknownLines;
            ++e.notes;
        }
    }
    return e;
}

bool sameCounters(const korvo::LbServerCounters& a, const korvo::LbServerCounters& b)
{
    return a.receiveLines == b.receiveLines && a.sentOk == b.sentOk && a.sentErrors == b.sentErrors &&
           a.droppedLines == b.droppedLines && a.unknownLines == b.unknownLines && a.otherLines == b.otherLines;
}

// 1..64 bytes, varying from chunk to chunk; 0 in byte 0 feeds one byte at a time.
std::size_t chunkSize(std::uint8_t pick, std::size_t index)
{
    return pick == 0 ? 1 : 1 + (pick * (index + 1) * 37 + index / 3) % 64;
}

struct Run {
    Bytes loconet;
    int sendFailures = 0;
    std::vector<std::string> notes;
    korvo::LbServerCounters counters;
    std::string version;
};

Run readInChunks(const Bytes& input, std::uint8_t pick)
{
    Run run;
    korvo::LbServerReader reader;
    reader.setNoteHandler([&run](const std::string& text) { run.notes.push_back(text); });
    std::size_t index = 0;
    for (std::size_t at = 0; at < input.size(); ++index) {
        const std::size_t n = std::min(chunkSize(pick, index), input.size() - at);
        reader.feed(Bytes(input.begin() + static_cast<std::ptrdiff_t>(at),
                          input.begin() + static_cast<std::ptrdiff_t>(at + n)));
        at += n;
        // Taking in between loses nothing and leaves nothing behind.
        if (index % 3 == 0) {
            const Bytes bytes = reader.takeLocoNetBytes();
            run.loconet.insert(run.loconet.end(), bytes.begin(), bytes.end());
            check(reader.takeLocoNetBytes().empty());
            run.sendFailures += reader.takeSendFailures();
            check(reader.takeSendFailures() == 0);
        }
    }
    const Bytes bytes = reader.takeLocoNetBytes();
    run.loconet.insert(run.loconet.end(), bytes.begin(), bytes.end());
    run.sendFailures += reader.takeSendFailures();
    run.counters = reader.counters();
    run.version = reader.serverVersion();
    return run;
}

// A note is one line of the traffic log: marked, without a line end, and
// showing no more than the start of the line it is about.
void checkNote(const std::string& note)
{
    constexpr std::string_view kMark = "lbserver: ";
    check(note.compare(0, kMark.size(), kMark) == 0);
    check(note.find_first_of("\r\n") == std::string::npos);
    check(note.size() <= 200);
}

void checkSplitter(const Bytes& input, std::size_t bound, std::uint8_t pick)
{
    korvo::LineSplitter splitter(bound);
    std::vector<std::string> lines;
    std::size_t index = 0;
    for (std::size_t at = 0; at < input.size(); ++index) {
        const std::size_t n = std::min(chunkSize(pick, index), input.size() - at);
        splitter.feed(Bytes(input.begin() + static_cast<std::ptrdiff_t>(at),
                            input.begin() + static_cast<std::ptrdiff_t>(at + n)),
                      [&lines, bound](std::string_view line) {
                          check(!line.empty() && line.size() <= bound);
                          check(line.find_first_of("\r\n") == std::string_view::npos);
                          lines.emplace_back(line);
                      });
        at += n;
    }
    const ReferenceLines expected = referenceLines(input, bound);
    check(lines == expected.lines);
    check(splitter.overlongLines() == expected.overlong);
}

// What the client sends is read back as what it was.
void checkSendLine(const Bytes& message)
{
    const Bytes line = korvo::lbServerSendLine(message);
    korvo::LineSplitter splitter;
    int count = 0;
    splitter.feed(line, [&](std::string_view text) {
        ++count;
        Bytes back;
        check(text.substr(0, 5) == "SEND " && korvo::parseHexBytes(text.substr(5), back) && back == message);
    });
    check(count == 1 && line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t pick = data[0];
    const std::size_t bound = data[1];
    const Bytes input(data + 2, data + size);

    const Expected expected = referenceReader(input);
    const Run chunked = readInChunks(input, pick);
    check(chunked.loconet == expected.loconet);
    check(sameCounters(chunked.counters, expected.counters));
    check(chunked.sendFailures == expected.counters.sentErrors);
    check(chunked.version == expected.version);
    check(chunked.notes.size() == static_cast<std::size_t>(expected.notes));
    for (const std::string& note : chunked.notes)
        checkNote(note);
    // The same input in one piece: the same notes, in the same order.
    const Run whole = readInChunks(input, static_cast<std::uint8_t>(0xFF));
    Run single;
    {
        korvo::LbServerReader reader;
        reader.setNoteHandler([&single](const std::string& text) { single.notes.push_back(text); });
        reader.feed(input);
        single.loconet = reader.takeLocoNetBytes();
    }
    check(single.loconet == expected.loconet);
    check(single.notes == chunked.notes && whole.notes == chunked.notes);

    checkSplitter(input, bound, pick);
    // Every byte string a RECEIVE gave, written back as a SEND line.
    if (!expected.loconet.empty())
        checkSendLine(Bytes(expected.loconet.begin(),
                            expected.loconet.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                           expected.loconet.size(), 300))));
    return 0;
}
