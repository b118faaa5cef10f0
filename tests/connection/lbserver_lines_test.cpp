// The client's side of the LocoNet server line protocol: what a server's
// lines give as LocoNet bytes, send failures and dropped lines.
#include "connection/lbserver_lines.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// Feeds server text to the client's line reader and compares the LocoNet bytes, send failures,
// counters and notes that come out. The table-driven test gives a fresh LbServerReader the chunks
// of one case through bytesOf and then takes its results, so no state passes from case to case.
// The separate tests below cover the order of the notes, the SEND line written for a message, and
// the length limit of LineSplitter on its own.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct ServerLinesCase {
    const char* name;
    std::vector<std::string> chunks;   // as they arrive
    Bytes loconet;
    int sendFailures;
    // The cases fill this by position, so its numbers follow the field order of LbServerCounters.
    // Reordering those fields would change what the cases expect, possibly without a compile
    // error.
    LbServerCounters counters;
};

class ServerLines : public ::testing::TestWithParam<ServerLinesCase> {};

TEST_P(ServerLines, GiveTheReceivedBytesAndTheFailures)
{
    const auto& c = GetParam();
    LbServerReader reader;
    std::vector<std::string> notes;
    reader.setNoteHandler([&](const std::string& text) { notes.push_back(text); });
    for (const auto& chunk : c.chunks)
        reader.feed(bytesOf(chunk));
    EXPECT_EQ(reader.takeLocoNetBytes(), c.loconet);
    // Taking hands the bytes over and empties the reader. A second take that repeated them would
    // give the link the same message twice. The send failures below follow the same rule.
    EXPECT_TRUE(reader.takeLocoNetBytes().empty());
    EXPECT_EQ(reader.takeSendFailures(), c.sendFailures);
    EXPECT_EQ(reader.takeSendFailures(), 0);
    const auto& n = reader.counters();
    EXPECT_EQ(n.receiveLines, c.counters.receiveLines);
    EXPECT_EQ(n.sentOk, c.counters.sentOk);
    EXPECT_EQ(n.sentErrors, c.counters.sentErrors);
    EXPECT_EQ(n.droppedLines, c.counters.droppedLines);
    EXPECT_EQ(n.unknownLines, c.counters.unknownLines);
    EXPECT_EQ(n.otherLines, c.counters.otherLines);
    // Every dropped, unknown or failed line is noted for the log.
    EXPECT_GE(notes.size(), static_cast<std::size_t>(n.droppedLines + n.unknownLines + n.sentErrors));
}

// Valid hex throughout, so length is the sole reason to drop this line. With a limit of 1024 the
// loop stops at 86 groups of 12 characters, 1032 in all, and "RECEIVE" makes it 1039.
const std::string kLong = "RECEIVE" + [] {
    std::string s;
    while (s.size() <= kLbServerMaxLineBytes)
        s += " B4 6D 7F 59";
    return s;
}();

// SENT OK adds no bytes even when it repeats them, as the message would otherwise arrive a second
// time with its RECEIVE. The VERSION line and empty lines count nowhere. In the line-end case the
// last RECEIVE has no line end yet, so its bytes stay out and two lines are counted, not three.
// Bad hex loses the whole line: "B4 6D 7F 5" does not give its three good bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerLines,
    ::testing::Values(
        ServerLinesCase{"EchoThenSentInOneWrite",
                        {"VERSION JMRI 5.4\r\n", "RECEIVE B2 01 00 4C\r\nSENT OK\r\n"},
                        {0xB2, 0x01, 0x00, 0x4C},
                        0,
                        {1, 1, 0, 0, 0, 0}},
        ServerLinesCase{"SentOkWithTheBytesIsAdvisory",
                        {"SENT OK B2 01 00 4C\r\n", "RECEIVE B2 01 00 4C\r\n"},
                        {0xB2, 0x01, 0x00, 0x4C},
                        0,
                        {1, 1, 0, 0, 0, 0}},
        ServerLinesCase{"AnyLineEndAndEmptyLines",
                        {"RECEIVE 81 7E\r", "\n\nRECEIVE a0 01 02 5C\n\r\r", "RECEIVE B4 6D 7F 59"},
                        {0x81, 0x7E, 0xA0, 0x01, 0x02, 0x5C},
                        0,
                        {2, 0, 0, 0, 0, 0}},
        ServerLinesCase{"ALineSplitAcrossChunks",
                        {"REC", "EIVE B2 0", "1 00 4C", "\r\nSENT", " OK\r\n"},
                        {0xB2, 0x01, 0x00, 0x4C},
                        0,
                        {1, 1, 0, 0, 0, 0}},
        ServerLinesCase{"SentErrorIsAFailedTransmit",
                        {"SENT ERROR collision\r\nSENT ERROR\r\n"},
                        {},
                        2,
                        {0, 0, 2, 0, 0, 0}},
        ServerLinesCase{"BadHexIsDroppedWhole",
                        {"RECEIVE B4 6D 7F 59 ZZ\r\nRECEIVE B46D7F59\r\nRECEIVE B4 6D 7F 5\r\nRECEIVE\r\n"
                         "RECEIVE B4 6D\t7F 59\r\n"},
                        {},
                        0,
                        {0, 0, 0, 5, 0, 0}},
        ServerLinesCase{"AnOverLongLineIsDroppedWholeAndTheNextOneRead",
                        {kLong.substr(0, 700), kLong.substr(700) + "\r\nRECEIVE B2 01 00 4C\r\n"},
                        {0xB2, 0x01, 0x00, 0x4C},
                        0,
                        {1, 0, 0, 1, 0, 0}},
        ServerLinesCase{"UnknownAndVersionTwoLinesAreIgnored",
                        {"HELLO there\r\nTIMESTAMP 1234\r\nBREAK\r\nERROR CHECKSUM\r\nSENT MAYBE\r\n"
                         "RECEIVE B2 01 00 4C\r\n"},
                        {0xB2, 0x01, 0x00, 0x4C},
                        0,
                        {1, 0, 0, 0, 2, 3}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The notes of a traffic log follow the lines as they came, however the
// network cut them: the note of an over-long line once stood behind those of
// the lines after it in the same chunk.
TEST(LbServerNotes, KeepTheOrderOfTheLinesWhateverTheChunks)
{
    const std::string input = kLong + "\r\nBREAK\r\nRECEIVE ZZ\r\n" + kLong + "\nHELLO\n";
    const std::vector<std::string> expected{"lbserver: line dropped, longer than 1024 bytes",
                                            "lbserver: server reports: BREAK",
                                            "lbserver: line dropped, bad hex: RECEIVE ZZ",
                                            "lbserver: line dropped, longer than 1024 bytes",
                                            "lbserver: unknown line ignored: HELLO"};
    // The input is 2106 bytes long at a limit of 1024. Pieces of 700 cut inside both long lines
    // and leave "HELLO\n" as the fourth piece, while single bytes also part each \r from its \n.
    for (const std::size_t chunk : {input.size(), std::size_t{1}, std::size_t{700}}) {
        LbServerReader reader;
        std::vector<std::string> notes;
        reader.setNoteHandler([&](const std::string& text) { notes.push_back(text); });
        for (std::size_t at = 0; at < input.size(); at += chunk)
            reader.feed(bytesOf(input.substr(at, chunk)));
        EXPECT_EQ(notes, expected) << "chunks of " << chunk;
        // The two long lines and the bad hex. BREAK and HELLO are noted too, but not as dropped.
        EXPECT_EQ(reader.counters().droppedLines, 3);
    }
}

TEST(LbServerSendLine, CarriesTheMessageAsUpperCaseHex)
{
    // The four bytes give four pairs of digits: the sender adds no checksum of its own, so the
    // caller must pass a message that already has one.
    EXPECT_EQ(lbServerSendLine({0xED, 0x0F, 0x01, 0x0a}), bytesOf("SEND ED 0F 01 0A\r\n"));
}

TEST(LbServerLineLength, ALineOfExactlyTheLimitIsStillRead)
{
    LineSplitter splitter(8);
    std::vector<std::string> lines;
    // Eight characters fit the limit of 8, nine do not, and the line after the long one is read
    // normally. The views are copied into strings, so the check does not depend on how long they
    // stay valid.
    splitter.feed(bytesOf("12345678\n123456789\nok\n"), [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"12345678", "ok"}));
    EXPECT_EQ(splitter.overlongLines(), 1);
}

} // namespace
} // namespace korvo::test
