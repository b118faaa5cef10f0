// The verdict every run ends with: success with the versions and the pages,
// a firmware left alone, a failure with what, where and what to do, and the
// check's verdict.
#include "package_files.h"
#include "sim_fixture.h"
#include "update/run_verdict.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvo::test {
namespace {

// A run that went through: firmware 1.2 confirmed as 1.5, data read back.
RunOutcome succeeded()
{
    // The base that the verdict table alters row by row. versionBefore carries a date after "
    // vom", which the verdict leaves out: "1.2 vom: 18.10.16" appears as "1.2". The page counts 70
    // and 4 return unchanged in the expected sentences.
    RunOutcome run;
    run.article = "40250";
    run.versionBefore = "1.2 vom: 18.10.16";
    run.versionAfter = "1.5";
    run.firmwareConfirmed = true;
    run.uploadRan = true;
    run.dataVerified = true;
    run.reachedEnd = true;
    run.pagesWritten = 70;
    run.pagesUnchanged = 4;
    return run;
}

// Holds three things together for each outcome: the sentence, whether it counts as success, and
// the box that shows it.
TEST(RunVerdict, Table)
{
    struct Case {
        const char* what;
        // Applied to a copy of succeeded(), so a row states only how its run differs from a good
        // one.
        std::function<void(RunOutcome&)> change;
        std::string verdict;
        // False for declined and stopped runs too, not just for failures.
        bool success;
    };
    const std::vector<Case> cases{
        {"success", [](RunOutcome&) {},
         "Update erfolgreich: Firmware 1.2 \u2192 1.5, Daten geprüft (70 Seiten geschrieben, 4 unverändert).", true},
        {"data written without read-back", [](RunOutcome& r) { r.dataVerified = false; },
         "Update erfolgreich: Firmware 1.2 \u2192 1.5, Daten geschrieben (70 Seiten geschrieben, 4 unverändert).",
         true},
        {"firmware not for this article",
         [](RunOutcome& r) {
             // With no new version confirmed, the verdict has to fall back on versionBefore and
             // call it unchanged; firmwareNotChanged supplies the reason that keeps this a
             // success.
             r.firmwareConfirmed = false;
             r.versionAfter.clear();
             r.versionBefore = "1.5 vom: 18.10.16";
             r.article = "40251";
             r.firmwareNotChanged = FirmwareNotChanged::OtherArticle;
         },
         "Update erfolgreich: Firmware 1.5 unverändert, Daten geprüft (70 Seiten geschrieben, 4 unverändert).", true},
        {"no firmware in the package",
         [](RunOutcome& r) {
             r.firmwareConfirmed = false;
             r.versionAfter.clear();
             r.firmwareNotChanged = FirmwareNotChanged::NoFileForHandheld;
         },
         "Update erfolgreich: Firmware 1.2 unverändert, Daten geprüft (70 Seiten geschrieben, 4 unverändert).", true},
        {"handheld not recognised",
         [](RunOutcome& r) {
             r.firmwareConfirmed = false;
             r.versionAfter.clear();
             r.versionBefore = " ? ";
             // Unlike the other two reasons for unchanged firmware, this one makes the run a
             // failure, even though the data was verified and reachedEnd is still set.
             r.firmwareNotChanged = FirmwareNotChanged::NotRecognised;
         },
         "Update fehlgeschlagen: Der Handregler wurde nicht erkannt, seine Firmware wurde nicht geschrieben. Bitte "
         "den Handregler aus- und wieder anstecken und das Update noch einmal starten.",
         false},
        {"firmware page failed",
         [](RunOutcome& r) {
             r.firmwareConfirmed = false;
             r.versionAfter.clear();
             r.uploadRan = false;
             r.firmwareResult = kFailed;
             // The place is put in brackets after the cause, as "(bei Block 132, Seite 0x302000)".
             // A firmware failure also adds the hint about the bootloader, which the data failure
             // below does not have.
             r.failurePlace = "Block 132, Seite 0x302000";
         },
         "Update fehlgeschlagen: Die Firmware wurde nicht vollständig übertragen: der Handregler hat nicht wie "
         "erwartet geantwortet (bei Block 132, Seite 0x302000). Bitte das Update noch einmal starten: der Handregler "
         "wartet in seinem Bootloader, bis die Firmware vollständig ist.",
         false},
        {"data upload failed",
         [](RunOutcome& r) {
             // The firmware stays confirmed here, so this row shows that a failed upload alone is
             // enough to fail the run.
             r.uploadResult = kPageNotVerified;
             r.failurePlace = "Sprache Deutsch, Seite 0x120200";
         },
         "Update fehlgeschlagen: Die Daten wurden nicht vollständig geladen: eine Flash-Seite ließ sich nicht "
         "fehlerfrei schreiben (bei Sprache Deutsch, Seite 0x120200). Bitte das Update noch einmal starten.",
         false},
        {"restarted handheld never announced itself",
         [](RunOutcome& r) {
             // No result code reports an error and no reason for unchanged firmware is set; the
             // missing confirmation by itself must give the failure.
             r.firmwareConfirmed = false;
             r.versionAfter.clear();
         },
         "Update fehlgeschlagen: Der Handregler hat sich nach dem Neustart nicht gemeldet, seine neue Firmware ist "
         "nicht bestätigt. Bitte das Update noch einmal starten.",
         false},
        {"station refused its update mode",
         [](RunOutcome& r) {
             // Starts again from an empty outcome, because a run that ends at the station has no
             // versions, pages or verified data to report.
             r = RunOutcome{};
             r.stationResult = kFailed;
         },
         "Update fehlgeschlagen: Die Zentrale hat den Update-Modus nicht bestätigt. Bitte die Zentrale und ihre "
         "Verbindung zu LocoNet prüfen und das Update noch einmal starten.",
         false},
        {"declined",
         [](RunOutcome& r) {
             // Also emptied first: the sentence says that nothing was written, which would not fit
             // the base's 70 written pages.
             r = RunOutcome{};
             r.declinedByUser = true;
         },
         "Update abgebrochen: mit Nein beantwortet, es wurde nichts geschrieben.", false},
        {"stopped: its own lines say where", [](RunOutcome& r) { r.stopped = true; }, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy of the good run for each row, so that changes do not add up.
        RunOutcome run = succeeded();
        c.change(run);
        EXPECT_EQ(runVerdict(run), c.verdict);
        EXPECT_EQ(runSucceeded(run), c.success);

        ScriptedUserInterface ui;
        ShowRunVerdict(ui, run);
        // An empty verdict must open no box at all; the checks below need one, so the row ends
        // here.
        if (c.verdict.empty()) {
            EXPECT_TRUE(ui.boxes.empty());
            continue;
        }
        // Stops the test before boxes[0] is read if there is no box; the trace above names the
        // row.
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].prompt, c.verdict);
        EXPECT_EQ(ui.boxes[0].title, kVerdictTitle);
        // The icon knows only two cases, so a run declined by the user is shown as Critical as
        // well.
        EXPECT_EQ(ui.boxes[0].icon, c.success ? Icon::Information : Icon::Critical);
    }
}

TEST(CheckVerdict, Table)
{
    struct Case {
        const char* what;
        // Applied to a default VerifyOutcome; unlike the run's table there is no successful base,
        // so the first row has to set allEqual itself.
        std::function<void(VerifyOutcome&)> change;
        std::string verdict;
    };
    const std::vector<Case> cases{
        {"all equal",
         [](VerifyOutcome& v) {
             v.allEqual = true;
             v.blocksEqual = 14;
         },
         "Prüfung erfolgreich: der Handregler gleicht dem Updatefile (14 Blöcke gleich)."},
        {"some differ",
         [](VerifyOutcome& v) {
             // The total in the sentence is the sum of both counts: 12 equal and 2 differing
             // blocks give "2 von 14".
             v.blocksEqual = 12;
             v.blocksDiffering = 2;
         },
         "Prüfung beendet: 2 von 14 Blöcken weichen ab oder sind nicht lesbar; ein Update schreibt sie neu."},
        {"handheld fell silent", [](VerifyOutcome& v) { v.handheldGone = true; },
         "Prüfung fehlgeschlagen: Der Handregler antwortet nicht. Bitte das LocoNet-Kabel des Handreglers prüfen und "
         "die Prüfung noch einmal starten."},
        {"declined", [](VerifyOutcome& v) { v.entry.declinedByUser = true; },
         "Prüfung abgebrochen: mit Nein beantwortet."},
        {"stopped", [](VerifyOutcome& v) { v.entry.stopped = true; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VerifyOutcome check;
        c.change(check);
        // Only the text is compared here; no box is shown for a check.
        EXPECT_EQ(checkVerdict(check), c.verdict);
    }
}

// A whole run against the simulator ends with the success verdict, the
// versions and the run's own page count in it.
TEST(RunVerdict, OfAWholeRun)
{
    // Declared before the fixture so that the package files are still there until the fixture has
    // gone.
    TempFolder folder;
    const sim::DemoPackage package = writeShortDemoPackage(folder.path(), 1);
    // Makes the handheld report the package's version after its restart, without which the
    // firmware would not be confirmed.
    SimFixture fx(configForPackage(package));
    LoadPackageIndex(fx.ctx.package, fx.ctx.ui, fx.ctx.decimalSeparator, package.indexPath);
    // RunUpdate() is called directly below, so the port has to be opened by the test first.
    fx.openPort();

    const RunOutcome run = RunUpdate(fx.ctx.updateRun());

    ASSERT_TRUE(runSucceeded(run)) << run.failure;
    // The expected text is built from the run's own values, with the old version cut before "
    // vom". Without that mark find() returns npos and substr() keeps the whole text. Only the
    // count of unchanged pages is fixed, at 0.
    EXPECT_EQ(runVerdict(run), "Update erfolgreich: Firmware " +
                                   run.versionBefore.substr(0, run.versionBefore.find(" vom")) + " \u2192 " +
                                   run.versionAfter + ", Daten geprüft (" + std::to_string(run.pagesWritten) +
                                   " Seiten geschrieben, 0 unverändert).");
    EXPECT_GT(run.pagesWritten, 63);
}

} // namespace
} // namespace korvo::test
