// "Prüfen" in the menu "Datei": the handheld checked against the package on
// the simulated LocoNet, the lines shown in one box.
#include "app/main_commands.h"
#include "demo_package.h"
#include "gui/main_win.h"
#include "package/package_index.h"
#include "package_files.h"
#include "sim_fixture.h"

#include <QAction>

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// Runs the menu's check twice against one simulated handheld, before and after an update, and
// reads the results from the boxes the fixture records. The fixture's context ties the steps
// together: the package index is loaded into it first, then the window and StartUpdate both work
// on it.
TEST(CheckMenu, ShowsOneLinePerBlockInOneBoxAndWritesNothing)
{
    TempFolder folder;
    const sim::DemoPackage package = writeShortDemoPackage(folder.path(), 1);
    SimFixture fx(configForPackage(package));
    LoadPackageIndex(fx.ctx.package, fx.ctx.ui, fx.ctx.decimalSeparator, package.indexPath);
    MainWin window(fx.ctx);
    QAction* check = window.findChild<QAction*>(QStringLiteral("PruefMenu"));
    ASSERT_NE(check, nullptr);
    ASSERT_EQ(check->text(), "Prüfen");

    // A handheld that never got this package: every block differs.
    check->trigger();
    // Read right after trigger(), so the check must finish inside that call. ASSERT stops the test
    // before boxes[0] is read from an empty list.
    ASSERT_EQ(fx.ui.boxes.size(), 1u);
    EXPECT_EQ(fx.ui.boxes[0].title, "Prüfen");
    EXPECT_EQ(fx.ui.boxes[0].icon, Icon::Critical);
    // The verdict first, then a line per block.
    const std::string& lines = fx.ui.boxes[0].prompt;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(lines.rfind("Prüfung beendet: 16 von 16 Blöcken weichen ab oder sind nicht lesbar; ein Update "
                          "schreibt sie neu.\r\rFirmware: ",
                          0),
              0u)
        << lines;
    for (const char* block : {"Firmware: ", "\rSprache Deutsch: ", "\rWeichensymbole: ", "\rWeichenliste: ",
                              "\rZeichen ZEICHEN00.BIN: "}) {
        const auto at = lines.find(block);
        ASSERT_NE(at, std::string::npos) << block;
        // The search starts at the block's name, so a count on an earlier line cannot satisfy it.
        EXPECT_NE(lines.find(" Bytes abweichend, erste bei 0x", at), std::string::npos) << block;
    }
    EXPECT_NE(lines.find("\rDer Handregler bleibt in seinem Bootloader"), std::string::npos) << lines;
    EXPECT_EQ(fx.handheld().totalPagePrograms(), 0);

    ASSERT_EQ(StartUpdate(fx.ctx).run.uploadResult, kOk);
    // Leaves only the second check's box to count. The reference lines points into this list and
    // must not be used from here on.
    fx.ui.boxes.clear();
    check->trigger();
    ASSERT_EQ(fx.ui.boxes.size(), 1u);
    EXPECT_EQ(fx.ui.boxes[0].icon, Icon::Information);
    EXPECT_EQ(fx.ui.boxes[0].prompt.rfind("Prüfung erfolgreich: der Handregler gleicht dem Updatefile (16 Blöcke "
                                          "gleich).\r\rFirmware: gleich\rSprache Deutsch: gleich\r",
                                          0),
              0u)
        << fx.ui.boxes[0].prompt;
    EXPECT_EQ(fx.ui.boxes[0].prompt.find("abweichend"), std::string::npos);
    EXPECT_FALSE(fx.ctx.busy());
}

} // namespace
} // namespace korvo::test
