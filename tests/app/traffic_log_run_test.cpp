// The traffic log of a short run against the simulator, assembled as the
// front ends assemble it.
#include "test_port.h"
#include "app/context.h"
#include "app/main_commands.h"
#include "app/traffic_log_session.h"
#include "package_files.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korvo::test {
namespace {

// A missing file gives no lines at all; the caller has to check the count before it indexes.
std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first line from `from` on that holds every part; -1 when none does
// (also when `from` is -1: an earlier line was missing).
int findLine(const std::vector<std::string>& lines, std::initializer_list<const char*> parts, int from = 0)
{
    if (from < 0)
        return -1;
    // The line at `from` itself is searched too. Passing on the previous hit therefore works only
    // because the next set of parts cannot match that same line.
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        bool all = true;
        for (const char* part : parts)
            all = all && lines[static_cast<std::size_t>(i)].find(part) != std::string::npos;
        if (all)
            return i;
    }
    return -1;
}

// Runs one update that ends early, then reads the log back and checks that its lines stand in the
// order in which things happened.
TEST(TrafficLogRun, MessagesBoxAndStatusLinesOfAShortRun)
{
    TempFolder folder;
    const std::string path = folder.file("korvoupd.log");
    VirtualClock clock;
    VirtualEventPump pump{clock};
    PumpScheduler scheduler{pump};
    sim::SimulatorConfig config;
    config.handheld.article = "12345"; // not recognised: one question, answered No, ends the run
    sim::Simulator simulator(scheduler, config);
    ScriptedUserInterface shown;
    shown.answer({Answer::No});
    std::vector<std::string> lines;
    {
        // The session lives only in this block. Its end destroys the session before the file is
        // read, so lines still waiting in the buffer have reached the disk by then.
        TrafficLogSession trafficLog(shown);
        std::string error;
        ASSERT_TRUE(trafficLog.open(path, clock, "korvoupd-cli test", error)) << error;
        // The context gets the session's user interface, not `shown` itself. Boxes, answers and
        // status lines pass through the log on their way to `shown`; with `shown` here they would
        // be missing from the file.
        Context ctx(clock, pump, simulator, trafficLog.ui());
        // Has to come before StartUpdate, or the first messages would go out unlogged.
        trafficLog.watch(ctx.link);
        ctx.settings.InterfaceType = "3";
        ctx.settings.ComPortNr = kTestPortText;
        writeTextFile(folder.file("de.txt"), "01: EINS\r\n");
        ctx.package.PackageFolder = folder.path() + "/";
        ctx.package.DeutschFile = "de.txt";
        // Hands the simulator's bytes to the link; without it no echo or reply would arrive. The
        // handler refers to ctx, so it may be called only while this block lasts.
        simulator.setReceiveHandler([&ctx] { ctx.link.receiveWaitingBytes(); });
        StartUpdate(ctx);
        EXPECT_EQ(shown.boxes.size(), 1u);
    }
    lines = linesOf(path);
    // Stops the test here when the log is nearly empty, since lines[0] needs at least one line.
    ASSERT_GT(lines.size(), 10u);
    // rfind with position 0 tests for a prefix. The start time that follows differs from run to
    // run and is not compared.
    EXPECT_EQ(lines[0].rfind("# korvoupd-cli test traffic log, started ", 0), 0u);

    // Each search starts at the previous hit, so the indexes also prove the order. One missing
    // line turns all later results into -1.
    const int start = findLine(lines, {" status \"Start\""});
    const int out = findLine(lines, {" out    enter_boot_loader ", "ED 1F 08 51 4B "}, start);
    const int echo = findLine(lines, {" in     echo enter_boot_loader ", "ED 1F 08 51 4B "}, out);
    const int ack = findLine(lines, {" in     ack enter_boot_loader ", "B4 "}, echo);
    const int reply = findLine(lines, {" in     reply QueryDeviceInfo ", "E5 "}, ack);
    // The box text holds real carriage returns, which the log writes as a backslash and an r,
    // keeping a box on a single line.
    const int box = findLine(lines, {" box    \"\" \"Handregler konnte nicht erkannt werden!\\r\\rTrotzdem ein Update "
                                     "versuchen?\""},
                             reply);
    const int answer = findLine(lines, {" answer No"}, box);
    const int failed = findLine(lines, {" status \"Fehler beim Update\""}, answer);
    const int leave = findLine(lines, {" out    leave_boot_loader "}, failed);
    std::string log;
    for (const std::string& line : lines)
        log += line + "\n";
    for (const int line : {start, out, echo, ack, reply, box, answer, failed, leave})
        EXPECT_GE(line, 0) << log;
    // As many messages came back as went out: each one's echo is in the log.
    int written = 0;
    int echoes = 0;
    for (const std::string& line : lines) {
        written += line.find(" out    ") != std::string::npos;
        echoes += line.find(" in     echo ") != std::string::npos;
    }
    // Without a lower bound, a log with no messages at all would pass the next comparison as 0 ==
    // 0.
    EXPECT_GT(written, 3);
    EXPECT_EQ(echoes, written);
}

} // namespace
} // namespace korvo::test
