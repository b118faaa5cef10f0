/*
 * Runs the window's commands against a simulated bus and a scripted user interface, then checks
 * status texts, message boxes, the port and the stored settings. A command has finished when its
 * call returns, so the checks can follow directly; what holds during the command is caught through
 * callbacks set beforehand. Each test builds fixtures of its own, so an open port or a changed
 * setting does not carry over to the next test. Where a command has to be still running, the test
 * holds a BusyScope itself and calls the other commands while it lives.
 */
#include "app/main_commands.h"
#include "update/run_verdict.h"
#include "platform/waiter.h"
#include "package_files.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvo::test {
namespace {

// The digit is the result: "0" when the handheld answers, "1" when it does not. PM01=20 appears on
// the way to that "1", so it is looked for among the earlier texts and not in the last one.
TEST(ServiceButtons, InShowsZeroWithTheHandheldAndOneWithout)
{
    SimFixture present;
    AcknowledgeBootLoader(present.ctx);
    EXPECT_EQ(present.ui.status(), "0");
    EXPECT_TRUE(present.sim.isOpen()) << "the port stays open";

    sim::SimulatorConfig config;
    config.handheld.present = false;
    SimFixture absent(config);
    AcknowledgeBootLoader(absent.ctx);
    EXPECT_EQ(absent.ui.status(), "1");
    EXPECT_TRUE(absent.ui.sawStatus("PM01=20"));

    // Placing the request ends with "0" even without a handheld, so here the digit does not tell
    // whether one is present.
    PlaceBootLoaderRequest(absent.ctx);
    EXPECT_EQ(absent.ui.status(), "0");
}

// The close goes straight to the simulator and past the context, so what the context remembers
// from the first command is out of date when the second one starts.
TEST(ServiceButtons, APortLostSinceTheLastOneIsOpenedAfresh)
{
    SimFixture fx;
    PlaceBootLoaderRequest(fx.ctx);
    ASSERT_TRUE(fx.sim.isOpen());
    fx.sim.close(); // the adapter closes a port whose device disappeared
    PlaceBootLoaderRequest(fx.ctx);
    EXPECT_TRUE(fx.sim.isOpen());
    EXPECT_TRUE(fx.ui.boxes.empty());
}

TEST(ServiceButtons, WithoutAnInterfaceTheyExplainAndSendNothing)
{
    SimFixture fx;
    // Type 2 can be stored and is read back as a choice, yet these commands treat it as no
    // interface: one prompt, and the port stays closed.
    fx.ctx.settings.InterfaceType = "2";
    AcknowledgeBootLoader(fx.ctx);
    EXPECT_EQ(fx.ui.countBoxes(kChooseInterfacePrompt), 1);
    EXPECT_FALSE(fx.sim.isOpen());
    EXPECT_TRUE(fx.sim.traffic().empty());
}

// The window's commands by name, for tables.
struct NamedCommand {
    const char* name;
    std::function<void(Context&)> run;
};

// The order matters, because one test matches its expected kinds by position. The lambdas drop the
// outcome of StartUpdate and StartVerify; a test that needs it calls them directly.
std::vector<NamedCommand> windowCommands()
{
    return {{"Update", [](Context& ctx) { StartUpdate(ctx); }},
            {"Prüfen", [](Context& ctx) { StartVerify(ctx); }},
            {"in", AcknowledgeBootLoader},
            {"out", PlaceBootLoaderRequest},
            {"Update-Datei", ChoosePackage}};
}

// Each command marks itself as the running one for its whole length, and
// the context tells its listener of every change.
TEST(Commands, EachHoldsTheBusyFlagWithItsKind)
{
    // Needs one entry for each command of windowCommands(), in the same order, since the loop
    // below runs to commands.size() and uses the same index for both.
    const CommandKind kinds[] = {CommandKind::UpdateRun, CommandKind::CheckRun, CommandKind::ServiceRequest,
                                 CommandKind::ServiceRequest, CommandKind::PackageDialog};
    const std::vector<NamedCommand> commands = windowCommands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].name);
        SimFixture fx;
        fx.useOneTextPackage();
        std::vector<CommandKind> seen;
        fx.ctx.setBusyListener([&] { seen.push_back(fx.ctx.runningCommand()); });
        // Still the command's own at every status text and in its dialog.
        std::vector<CommandKind> atStatus;
        fx.ui.onStatus = [&](const std::string&) { atStatus.push_back(fx.ctx.runningCommand()); };
        CommandKind inDialog = CommandKind::None;
        fx.ui.onFileDialog = [&] { inDialog = fx.ctx.runningCommand(); };

        commands[i].run(fx.ctx);

        // Exactly two changes are allowed, for Update {UpdateRun, None}. A command that claimed
        // the flag again inside itself, or gave it back early, would add entries.
        EXPECT_EQ(seen, (std::vector<CommandKind>{kinds[i], CommandKind::None}));
        EXPECT_FALSE(fx.ctx.busy());
        if (kinds[i] == CommandKind::PackageDialog) {
            ASSERT_EQ(fx.ui.fileDialogCalls.size(), 1u);
            EXPECT_EQ(inDialog, CommandKind::PackageDialog);
        } else {
            // With no status text at all the comparison below would hold, as both lists would be
            // empty, so at least one is required first.
            ASSERT_FALSE(atStatus.empty());
            EXPECT_EQ(atStatus, std::vector<CommandKind>(atStatus.size(), kinds[i]));
        }
    }
}

// While one command runs, every command is refused and leaves no trace: no
// status, no box, no dialog, nothing on the line, the running one kept.
TEST(Commands, NothingStartsWhileAnotherRuns)
{
    for (const CommandKind running : {CommandKind::UpdateRun, CommandKind::CheckRun, CommandKind::ServiceRequest,
                                      CommandKind::PackageDialog}) {
        SCOPED_TRACE(static_cast<int>(running));
        SimFixture fx;
        fx.ui.fileDialogPaths.push_back("/nonexistent/korvo-test.kup");
        // Declared after the fixture, so the claim is given back before the context it refers to
        // is destroyed.
        const BusyScope busy(fx.ctx, running);
        ASSERT_TRUE(busy.holds());
        // A second scope gets no claim, and its end must not release the first one; the last check
        // of this loop would show that.
        EXPECT_FALSE(BusyScope(fx.ctx, CommandKind::UpdateRun).holds());
        EXPECT_EQ(StartUpdate(fx.ctx).start, UpdateStart::Busy);
        EXPECT_EQ(StartVerify(fx.ctx).start, UpdateStart::Busy);
        for (const NamedCommand& command : windowCommands())
            command.run(fx.ctx);
        EXPECT_TRUE(fx.ui.statuses.empty());
        EXPECT_TRUE(fx.ui.boxes.empty());
        EXPECT_TRUE(fx.ui.fileDialogCalls.empty());
        EXPECT_TRUE(fx.sim.traffic().empty());
        EXPECT_FALSE(fx.ctx.portState.held);
        EXPECT_EQ(fx.ctx.runningCommand(), running);
    }
}

// The interface dialog's OK as every window applies it: a chosen type is
// stored, none keeps the stored one, the port text is kept as typed and
// shown; refused while a command runs.
TEST(InterfaceChoice, OkStoresWhatWasChosenAndIsRefusedWhileACommandRuns)
{
    struct Case {
        const char* name;
        // 0 means that no option is chosen, and then the stored "2" stays.
        int chosen;
        const char* port;
        bool busy;
        const char* typeAfter;
        const char* portAfter;
    };
    for (const Case& c : {Case{"type 1", 1, "4", false, "1", "4"}, Case{"none chosen keeps 2", 0, "COM5", false, "2", "COM5"},
                          Case{"empty port", 3, "", false, "3", ""},
                          Case{"while a run", 1, "7", true, "2", "9"}}) {
        SCOPED_TRACE(c.name);
        SimFixture fx;
        fx.ctx.settings.InterfaceType = "2";
        fx.ctx.settings.ComPortNr = "9";
        EXPECT_EQ(CurrentInterfaceChoice(fx.ctx).interfaceType, 2);
        // Optional, because the claim is wanted in the busy case alone; it then lasts through the
        // call and the checks to the end of the pass.
        std::optional<BusyScope> running;
        if (c.busy)
            running.emplace(fx.ctx, CommandKind::UpdateRun);
        EXPECT_EQ(ApplyInterfaceChoice(fx.ctx, c.chosen, c.port), !c.busy);
        EXPECT_EQ(fx.ctx.settings.InterfaceType, c.typeAfter);
        EXPECT_EQ(fx.ctx.settings.ComPortNr, c.portAfter);
        // "---" is the label before anything was shown, so finding it in the busy case proves that
        // the refused choice did not reach the window.
        EXPECT_EQ(fx.ui.portLabel, c.busy ? "---" : c.portAfter);
    }
    SimFixture other;
    other.ctx.settings.InterfaceType = "7";
    EXPECT_EQ(CurrentInterfaceChoice(other.ctx).interfaceType, 0) << "no option for a type that is none of them";
}

// A close request asks only while a command runs, the run's question for an
// update and the request's for every other command; No keeps the program.
TEST(EndDuringCommand, AsksTheRunningCommandsQuestion)
{
    SimFixture fx;
    EXPECT_EQ(EndDuringCommandPrompt(fx.ctx), nullptr);
    EXPECT_TRUE(ConfirmEnd(fx.ctx));
    EXPECT_TRUE(fx.ui.boxes.empty());
    for (const CommandKind kind : {CommandKind::UpdateRun, CommandKind::CheckRun, CommandKind::ServiceRequest,
                                   CommandKind::PackageDialog}) {
        // Lives for one pass; if it lasted longer, the next kind could not be claimed.
        const BusyScope running(fx.ctx, kind);
        const char* expected = kind == CommandKind::UpdateRun ? kCloseDuringRunPrompt : kCloseDuringRequestPrompt;
        EXPECT_STREQ(EndDuringCommandPrompt(fx.ctx), expected);
        // One answer for each of the two calls below: No refuses the end, Yes allows it.
        fx.ui.answer({Answer::No, Answer::Yes});
        EXPECT_FALSE(ConfirmEnd(fx.ctx));
        EXPECT_TRUE(ConfirmEnd(fx.ctx));
        ASSERT_FALSE(fx.ui.boxes.empty());
        EXPECT_EQ(fx.ui.boxes.back().prompt, expected);
        EXPECT_EQ(fx.ui.boxes.back().icon, Icon::Critical);
    }
}

TEST(UpdateButton, NothingStartsWithoutInterface)
{
    SimFixture fx;
    fx.useOneTextPackage();
    fx.ctx.settings.InterfaceType = "";
    EXPECT_EQ(StartUpdate(fx.ctx).start, UpdateStart::NoInterfaceChosen);
    // "Start" is shown before the missing interface is noticed, so a refused run still leaves both
    // texts.
    EXPECT_EQ(fx.ui.statuses, (std::vector<std::string>{"Start", "Fehler"}));
    EXPECT_FALSE(fx.ctx.busy());
}

TEST(UpdateButton, RunsAfterAServiceButtonFromAFreshStartAndClosesThePort)
{
    SimFixture fx;
    fx.useOneTextPackage();
    PlaceBootLoaderRequest(fx.ctx); // leaves the port open
    ASSERT_TRUE(fx.sim.isOpen());
    const UpdateButtonOutcome outcome = StartUpdate(fx.ctx);
    EXPECT_EQ(outcome.start, UpdateStart::Ran);
    EXPECT_TRUE(outcome.run.reachedEnd);
    EXPECT_FALSE(fx.sim.isOpen());
    ASSERT_GE(fx.ui.statuses.size(), 2u);
    // Entry 0 is the single status text of the service command, so entry 1 is the first one of the
    // update.
    EXPECT_EQ(fx.ui.statuses[1], "Start");
    EXPECT_EQ(fx.ui.status(), "Update beendet");
}

// The windows' Update ends every run with its verdict, and shows none for a
// run that did not start.
TEST(UpdateButton, EveryRunEndsWithItsVerdictBox)
{
    SimFixture fx;
    fx.useOneTextPackage();
    const UpdateButtonOutcome outcome = UpdateWithVerdict(fx.ctx);
    ASSERT_EQ(outcome.start, UpdateStart::Ran);
    ASSERT_FALSE(fx.ui.boxes.empty());
    // The expected text is worked out from the returned outcome, so this checks that box and
    // outcome belong together, not the wording.
    EXPECT_EQ(fx.ui.boxes.back().prompt, runVerdict(outcome.run));
    EXPECT_EQ(fx.ui.boxes.back().title, kVerdictTitle);
    EXPECT_EQ(fx.ui.status(), "Update beendet");

    SimFixture refused;
    refused.ctx.settings.ComPortNr = "COM3";
    refused.useOneTextPackage();
    EXPECT_EQ(UpdateWithVerdict(refused.ctx).start, UpdateStart::PortFailed);
    ASSERT_EQ(refused.ui.boxes.size(), 1u) << "the port's box alone";
}

TEST(UpdateButton, PortErrorShowsFehler)
{
    SimFixture fx;
    fx.useOneTextPackage();
    fx.ctx.settings.ComPortNr = "COM3";
    EXPECT_EQ(StartUpdate(fx.ctx).start, UpdateStart::PortFailed);
    EXPECT_EQ(fx.ui.status(), "Fehler");
}

TEST(Startup, LoadsTheRememberedPackageOnlyWhenItExists)
{
    TempFolder folder;
    SimFixture fx;
    fx.ctx.settingsPath = folder.file("KorvoUpd.cfg");
    // One value per line: package path, interface type, port number.
    writeTextFile(fx.ctx.settingsPath, folder.file("gone.kup") + "\r\n3\r\n4\r\n");
    Startup(fx.ctx);
    EXPECT_EQ(fx.ui.portLabel, "4");
    EXPECT_EQ(fx.ui.funkVersion, "---");
    // A missing package is not loaded, but its path stays in the settings.
    EXPECT_EQ(fx.ctx.settings.UpdateFile, folder.file("gone.kup"));

    writeTextFile(folder.file("p.kup"), "FUNKVERSION=1.5\r\n");
    writeTextFile(fx.ctx.settingsPath, folder.file("p.kup") + "\r\n3\r\n4\r\n");
    Startup(fx.ctx);
    EXPECT_NE(fx.ui.funkVersion, "---");
}

TEST(WaitSecondsTest, LastsStrictlyMoreThanItsTimeAndLetsEventsRun)
{
    SimFixture fx;
    int ticks = 0;
    fx.pump.every(0.010, [&] { ++ticks; });
    const double start = fx.clock.seconds();
    fx.ctx.link.waiter().WaitSeconds(0.3);
    EXPECT_GT(fx.clock.seconds() - start, 0.3);
    EXPECT_LT(fx.clock.seconds() - start, 0.32);
    // A tick every 10 ms gives about 30 in 0.3 s; 29 leaves room for one that falls on the edge.
    EXPECT_GE(ticks, 29);
}

} // namespace
} // namespace korvo::test
