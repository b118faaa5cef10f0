// A handheld that falls silent (an unplugged cable) in the middle of a run:
// two requests in a row unanswered with nothing heard in between end the run
// at once, with the command station switched back and at most two boxes.
#include "app/main_commands.h"
#include "cli/exit_status.h"
#include "demo_package.h"
#include "package/package_index.h"
#include "package_files.h"
#include "sim_fixture.h"
#include "text/failure_texts.h"
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvo::test {
namespace {

struct SilenceCase {
    const char* phase;
    sim::RequestKind kind;  // the handheld falls silent at the Nth request of this kind
    int nth;
    // The box that closes the run: that the handheld is gone (two requests in
    // a row failed), or, when it never answered the detection, what to check.
    const char* closingPrompt;  // nullptr: none
    // With the default retries the run ends this soon after the handheld fell
    // silent (45 s at the most): a failed request takes 3 x 2 s and its answer
    // stays owed 2 s more before a different message goes out, the
    // detection's acknowledgement request takes 21 attempts of 1 s; a buffer
    // write whose transfer went unanswered is sent again whole, after that
    // transfer's owed answer.
    double endWithinSeconds;
};

class SilentHandheld : public ::testing::TestWithParam<SilenceCase> {
protected:
    void SetUp() override { package = writeShortDemoPackage(folder.path()); }

    TempFolder folder;
    sim::DemoPackage package;
};

TEST_P(SilentHandheld, TheRunEndsSoonWithTheStationSwitchedBack)
{
    const SilenceCase& c = GetParam();
    sim::SimulatorConfig config = configForPackage(package);
    config.timing = sim::TimingModel::loconet();
    config.station.versionDigits = "4212345678";
    config.faults.silentHandheldAtKind = static_cast<int>(c.kind);
    config.faults.silentHandheldAtNth = c.nth;
    SimFixture fx(config);
    LoadPackageIndex(fx.ctx.package, fx.ctx.ui, fx.ctx.decimalSeparator, package.indexPath);

    const UpdateButtonOutcome outcome = StartUpdate(fx.ctx);

    ASSERT_GE(fx.sim.handheldSilentSince(), 0.0) << "the handheld fell silent";
    EXPECT_EQ(exitStatusFor(outcome), kExitFailure);
    EXPECT_LE(fx.clock.seconds() - fx.sim.handheldSilentSince(), c.endWithinSeconds);
    EXPECT_FALSE(fx.station().inUpdateMode());
    EXPECT_EQ(fx.station().leaveCount(), 1);
    int failureBoxes = 0;
    for (const auto& box : fx.ui.boxes)
        failureBoxes += box.icon == Icon::Critical && box.buttons == Buttons::Ok && box.prompt.rfind("     Das", 0) != 0;
    EXPECT_LE(failureBoxes, 2);
    EXPECT_EQ(fx.ui.countBoxes(kHandheldGonePrompt), c.closingPrompt == kHandheldGonePrompt ? 1 : 0);
    if (c.closingPrompt != nullptr) {
        ASSERT_FALSE(fx.ui.boxes.empty());
        EXPECT_EQ(fx.ui.boxes.back().prompt, c.closingPrompt) << "the closing box comes last";
    }
    if (c.closingPrompt == kHandheldGonePrompt) {
        EXPECT_NE(outcome.run.failure.find("der Handregler antwortet nicht mehr"), std::string::npos) << outcome.run.failure;
    }
    EXPECT_TRUE(fx.sim.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    InEveryPhase, SilentHandheld,
    ::testing::Values(SilenceCase{"FromAStationRequest", sim::RequestKind::StationDisplay, 1, kHandheldSilentPrompt, 32.0},
                      SilenceCase{"FromAFirmwareWrite", sim::RequestKind::WriteSpiTransfer, 30, nullptr, 14.0},
                      SilenceCase{"FromAFirmwareReadBack", sim::RequestKind::ReadFlashToSpi, 9, kHandheldGonePrompt, 17.0},
                      SilenceCase{"BeforeTheRestart", sim::RequestKind::ReadFlashToSpi, 316, nullptr, 10.0},
                      SilenceCase{"FromADataWrite", sim::RequestKind::PageToBuffer1, 1, nullptr, 10.0},
                      SilenceCase{"FromADataReadBack", sim::RequestKind::ReadFlashToSpi, 318, kHandheldGonePrompt, 17.0}),
    [](const auto& param) { return std::string(param.param.phase); });

} // namespace
} // namespace korvo::test
