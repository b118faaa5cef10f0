/*
 * Checks the text of the traffic log, line by line, and when it reaches the disk. TrafficLog
 * formats lines into a stream, which is a string stream in some tests and a TrafficLogFile's
 * stream in another. LoggingUserInterface sits before the real user interface, logs what passes
 * and hands it on. Messages bring their own time as an argument, while boxes, answers, status
 * lines and notes take theirs from the clock. The last test covers where the log path comes from.
 */
#include "app/logging_user_interface.h"
#include "app/traffic_log.h"
#include "app/traffic_log_file.h"
#include "app/traffic_log_setting.h"
#include "package_files.h"
#include "scripted_ui.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvo::test {
namespace {

// The lines after the two header lines.
std::string bodyOf(const std::string& log)
{
    // Expects both header lines to be there. If a line end is missing, find gives npos and adding
    // 1 wraps to 0, so the whole log comes back and the comparison fails with the full text in
    // view.
    std::size_t at = 0;
    for (int header = 0; header < 2; ++header)
        at = log.find('\n', at) + 1;
    return log.substr(at);
}

TEST(TrafficLog, MessagesBoxesAndStatusLines)
{
    VirtualClock clock;
    std::ostringstream out;
    TrafficLog log(out, clock);
    log.begin("korvoupd-cli 1.0.2");
    EXPECT_EQ(out.str().rfind("# korvoupd-cli 1.0.2 traffic log, started ", 0), 0u) << out.str();

    const std::vector<std::uint8_t> request{0xED, 0x1F, 0x01, 0x08, 0x66, 0x33, 0x0A};
    log.messageWritten(1.25, request, "write_to_spibuf");
    // The same bytes coming back are recognised as the echo of the last message written and carry
    // its name, as does the acknowledgement after it.
    log.messageReceived(1.2625, request);
    log.messageReceived(1.27, std::vector<std::uint8_t>{0xB4, 0x6D, 0x7F, 0x59});
    log.messageReceived(1.5, std::vector<std::uint8_t>{0xBF, 0x00, 0x03, 0x41});
    // A message the log has no label for still gets its line, with time and bytes and an empty
    // name column.
    log.messageReceived(1.6, std::vector<std::uint8_t>{0xB0, 0x01, 0x20, 0x6E});
    // From here on the lines carry the clock's time, 2.000000; the message lines above ignored the
    // clock, which stood at 0.
    clock.advanceTo(2.0);
    // The carriage return and the inner quotes must come out escaped, or one box would spread over
    // several lines or seem to end early.
    log.box("Timeout", "read_spibuf\rzweite \"Zeile\"");
    log.answer(Answer::Ok);
    log.status("12%");
    // A status equal to the one before adds no line, so "12%" appears once in the expected text.
    log.status("12%");
    log.status("13%");
    log.note("stop requested (SIGINT)");
    EXPECT_EQ(bodyOf(out.str()),
              "    1.250000 out    write_to_spibuf             ED 1F 01 08 66 33 0A\n"
              "    1.262500 in     echo write_to_spibuf        ED 1F 01 08 66 33 0A\n"
              "    1.270000 in     ack write_to_spibuf         B4 6D 7F 59\n"
              "    1.500000 in     loco request                BF 00 03 41\n"
              "    1.600000 in                                 B0 01 20 6E\n"
              "    2.000000 box    \"Timeout\" \"read_spibuf\\rzweite \\\"Zeile\\\"\"\n"
              "    2.000000 answer Ok\n"
              "    2.000000 status \"12%\"\n"
              "    2.000000 status \"13%\"\n"
              "    2.000000 note   stop requested (SIGINT)\n");
}

// A note for support is in the log and passed on to the user interface shown.
TEST(TrafficLog, NotesOfTheRunAreLoggedAndPassedOn)
{
    VirtualClock clock;
    std::ostringstream out;
    TrafficLog log(out, clock);
    log.begin("korvoupd-cli 1.0.2");
    ScriptedUserInterface shown;
    LoggingUserInterface ui(shown, log);
    ui.note("Flash-Vergleich nicht verfügbar (Status 0xFF)");
    EXPECT_EQ(bodyOf(out.str()), "    0.000000 note   Flash-Vergleich nicht verfügbar (Status 0xFF)\n");
    EXPECT_EQ(shown.notes, std::vector<std::string>{"Flash-Vergleich nicht verfügbar (Status 0xFF)"});
}

// The log is in the file when a box is shown, before the user answers it;
// the other lines wait in the buffer.
TEST(TrafficLog, AFileIsWrittenThroughWhenABoxIsShown)
{
    TempFolder folder;
    const std::string path = folder.file("traffic.log");
    TrafficLogFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    VirtualClock clock;
    TrafficLog log(file.stream(), clock);
    ScriptedUserInterface shown;
    LoggingUserInterface ui(shown, log);
    // Opens the file separately from the log's own stream and so sees only what has been flushed,
    // as somebody reading the file during a run would.
    const auto onDisk = [&path] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    ui.setStatus("Start");
    // Not even a header is there, since begin was not called; the status line is still in the
    // buffer.
    EXPECT_EQ(onDisk(), "");
    shown.answer({Answer::No});
    EXPECT_EQ(ui.messageBox("Soll die Version 1.5 geladen werden?", "Update", Buttons::YesNo, Icon::None), Answer::No);
    EXPECT_EQ(shown.boxes.size(), 1u);
    EXPECT_EQ(shown.statuses, std::vector<std::string>{"Start"});
    // Showing the box flushed the earlier status line too. The answer was logged after that flush
    // and is therefore not in the file yet.
    EXPECT_EQ(onDisk(), "    0.000000 status \"Start\"\n"
                        "    0.000000 box    \"Update\" \"Soll die Version 1.5 geladen werden?\"\n");
    log.flush();
    const std::string flushed = onDisk();
    // Takes the last line: the search starts at size - 2 to step over the closing line end, finds
    // the one before it, and the line begins one further on.
    EXPECT_EQ(flushed.substr(flushed.rfind('\n', flushed.size() - 2) + 1), "    0.000000 answer No\n");

    TrafficLogFile unwritable;
    // The parent folder is missing and open does not create it; the caller gets false and a text
    // to show.
    EXPECT_FALSE(unwritable.open(folder.file("no-such-folder/traffic.log"), error));
    EXPECT_FALSE(error.empty());
}

TEST(TrafficLogSetting, FromTheIniBesideTheSettings)
{
    TempFolder folder;
    const std::string ini = folder.file("KorvoUpd.ini");
    // The same key under [Device] must be ignored. A relative path counts from the folder of the
    // ini, not from the current directory.
    writeTextFile(ini, "[Device]\r\nTrafficLog=not-here.txt\r\n[Support]\r\nTrafficLog = logs/korvo.txt\r\n");
    EXPECT_EQ(ReadTrafficLogSetting(ini), folder.file("logs/korvo.txt"));
    writeTextFile(ini, "[Support]\nTrafficLog=/var/tmp/korvo.txt\n");
    EXPECT_EQ(ReadTrafficLogSetting(ini), "/var/tmp/korvo.txt");
    writeTextFile(ini, "[Device]\nLnModeConfirm=4C4E\n");
    // An empty string means that no log is wanted; an ini without the key and a missing ini give
    // the same result.
    EXPECT_EQ(ReadTrafficLogSetting(ini), "");
    EXPECT_EQ(ReadTrafficLogSetting(folder.file("none.ini")), "");
}

} // namespace
} // namespace korvo::test
