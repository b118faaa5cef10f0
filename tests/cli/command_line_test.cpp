#include "app/context.h"
#include "app/main_commands.h"
#include "app/text_file.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/terminal_user_interface.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvo::test {
namespace {

TEST(CliOptions, ParsesTheContractAndRefusesTheRest)
{
    CliOptions options;
    std::string error;
    ASSERT_TRUE(parseCliOptions({"--port", "/dev/ttyUSB0", "--interface", "1", "--package", "a.kup", "--yes"}, options,
                                error));
    EXPECT_EQ(*options.port, "/dev/ttyUSB0");
    EXPECT_EQ(*options.interfaceType, "1");
    EXPECT_EQ(*options.package, "a.kup");
    EXPECT_TRUE(options.yes);
    EXPECT_FALSE(options.listPorts);
    CliOptions listing;
    ASSERT_TRUE(parseCliOptions({"--list-ports"}, listing, error));
    EXPECT_TRUE(listing.listPorts);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--interface", "4"}, {"--port"}, {"--frobnicate"}, {"extra"}}) {
        CliOptions o;
        EXPECT_FALSE(parseCliOptions(bad, o, error)) << bad.front();
        EXPECT_FALSE(error.empty());
    }
}

TEST(TerminalDialogue, AnswersAndPrinting)
{
    for (const char* yes : {"j\n", "JA\n", " y \n", "yes\n"}) {
        std::ostringstream out;
        std::istringstream in(yes);
        TerminalUserInterface ui(out, in, false);
        EXPECT_EQ(ui.messageBox("a\rb", "T", Buttons::YesNo, Icon::None), Answer::Yes) << yes;
        EXPECT_NE(out.str().find("a\nb"), std::string::npos);
    }
    for (const char* no : {"n\n", "vielleicht\n", ""}) {
        std::ostringstream out;
        std::istringstream in(no);
        TerminalUserInterface ui(out, in, false);
        EXPECT_EQ(ui.messageBox("?", "", Buttons::YesNo, Icon::None), Answer::No) << no;
    }
    // An endless answer is read only up to the line bound and is no Yes.
    {
        std::ostringstream out;
        std::istringstream in(std::string(3 * kMaxTextLineBytes, 'j') + "\nja\n");
        TerminalUserInterface ui(out, in, false);
        EXPECT_EQ(ui.messageBox("?", "", Buttons::YesNo, Icon::None), Answer::No);
        EXPECT_EQ(static_cast<std::size_t>(in.tellg()), kMaxTextLineBytes + 1);
    }
    std::ostringstream out;
    std::istringstream in;
    TerminalUserInterface ui(out, in, false);
    for (const char* status : {"1%", "1%", "2%", "##        ", "  ##      ", "Firmware ok!"})
        ui.setStatus(status);
    EXPECT_EQ(out.str(), "Status: 1%\nStatus: 2%\nStatus: Firmware ok!\n");
}

// The command line's whole run in-process: the terminal dialogue against the simulator.
class CommandLineRun : public ::testing::Test {
protected:
    int run(bool autoYes, const std::string& input, sim::SimulatorConfig config = {})
    {
        in.str(input);
        sim::Simulator simulator(scheduler, config);
        TerminalUserInterface ui(out, in, autoYes);
        Context ctx(clock, pump, simulator, ui);
        ctx.settings.InterfaceType = "3";
        ctx.settings.ComPortNr = port;
        simulator.setReceiveHandler([&ctx] { ctx.link.Comm_OnComm(); });
        alive = true;
        pump.every(0.010, [&ctx, this, generation = ++generation_] {
            if (alive && generation == generation_)
                ctx.link.MainTimer_Timer();
        });
        last = UpdateBut_Click(ctx);
        alive = false; // the tick outlives this run's context
        return exitStatusFor(last);
    }

    VirtualClock clock;
    VirtualEventPump pump{clock};
    PumpScheduler scheduler{pump};
    std::ostringstream out;
    std::istringstream in;
    std::string port = "/dev/ttySIM";
    bool alive = false;
    int generation_ = 0;
    UpdateButtonOutcome last;
};

TEST_F(CommandLineRun, BadPortExitsTwo)
{
    port = "COM1";
    EXPECT_EQ(run(true, ""), kExitBadStart);
    EXPECT_NE(out.str().find("ComPort Fehler!"), std::string::npos);
}

TEST_F(CommandLineRun, NoToTheQuestionExitsThreeAndYesGoesOn)
{
    sim::SimulatorConfig config;
    config.handheld.article = "12345";
    EXPECT_EQ(run(false, "nein\n", config), kExitDeclined);
    EXPECT_NE(out.str().find("Handregler konnte nicht erkannt werden!\n\nTrotzdem ein Update versuchen?"),
              std::string::npos);
    EXPECT_NE(out.str().find("Status: Fehler beim Update"), std::string::npos);

    out.str("");
    // Yes: the run goes on, but without a package there is no firmware to load.
    EXPECT_EQ(run(true, "", config), kExitFailure);
    EXPECT_NE(out.str().find("Status: Fehler im Updatefile!"), std::string::npos);
    EXPECT_NE(out.str().find("Status: Update beendet"), std::string::npos);
}

TEST(ExitStatus, Table)
{
    UpdateButtonOutcome ok;
    ok.run.reachedEnd = ok.run.firmwareConfirmed = ok.run.uploadRan = true;
    EXPECT_EQ(exitStatusFor(ok), kExitSuccess);

    UpdateButtonOutcome declined = ok;
    declined.run.declinedByUser = true;
    EXPECT_EQ(exitStatusFor(declined), kExitDeclined);

    UpdateButtonOutcome uploadFailed = ok;
    uploadFailed.run.uploadResult = 99;
    EXPECT_EQ(exitStatusFor(uploadFailed), kExitFailure);

    UpdateButtonOutcome notConfirmed = ok;
    notConfirmed.run.firmwareConfirmed = false;
    EXPECT_EQ(exitStatusFor(notConfirmed), kExitFailure);

    UpdateButtonOutcome noInterface;
    noInterface.start = UpdateStart::NoInterfaceChosen;
    EXPECT_EQ(exitStatusFor(noInterface), kExitBadStart);

    // A firmware step that gave 0 without writing: success only where the
    // handheld or the package has nothing to write, and said why.
    struct Case {
        FirmwareNotChanged why;
        int status;
        const char* line;
    } cases[] = {
        {FirmwareNotChanged::OtherArticle, kExitSuccess,
         "Firmware nicht geändert: der Handregler 40251 erhält keine Firmware über dieses Update."},
        {FirmwareNotChanged::NoFileForHandheld, kExitSuccess,
         "Firmware nicht geändert: das Update-Paket enthält keine Firmware für diesen Handregler."},
        {FirmwareNotChanged::NotRecognised, kExitFailure,
         "Firmware nicht geändert: der Handregler wurde nicht erkannt."},
    };
    for (const Case& c : cases) {
        UpdateButtonOutcome notChanged = notConfirmed;
        notChanged.run.firmwareNotChanged = c.why;
        notChanged.run.article = "40251";
        EXPECT_EQ(exitStatusFor(notChanged), c.status) << c.line;
        EXPECT_EQ(firmwareNotChangedLine(notChanged.run), c.line);
    }
    EXPECT_EQ(firmwareNotChangedLine(ok.run), "");
}

// A handheld that names its variant and a package without its firmware: the
// firmware step writes nothing and gives 0, the data upload runs.
TEST_F(CommandLineRun, FirmwareLeftAloneWithoutAnErrorExitsZero)
{
    sim::SimulatorConfig config;
    config.handheld.article = "40251";
    EXPECT_EQ(run(true, "", config), kExitSuccess);
    EXPECT_NE(out.str().find("Status: Fehler im Updatefile!"), std::string::npos);
    EXPECT_EQ(last.run.firmwareNotChanged, FirmwareNotChanged::NoFileForHandheld);
}

} // namespace
} // namespace korvo::test
