// Failures that explain themselves: one box that says what to check, and a
// closing sentence without the names of steps and device commands.
#include "app/main_commands.h"
#include "sim_fixture.h"
#include "text/failure_texts.h"
#include "update/run_failure_text.h"
#include "update/run_verdict.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// One row is one way for the devices to stay silent. `fault` switches on a single simulator fault;
// the other fields are what the box, the outcome's flags, the failure sentence and the verdict
// must then show.
struct SilentCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*fault)(sim::SimulatorConfig&);
    const char* boxTitle;
    std::string boxPrompt;
    const char* failureText;
    bool lineSilent;
    bool handheldSilent;
    const char* verdict;
};

class SilentDevices : public ::testing::TestWithParam<SilentCase> {};

// The port is never opened here: StartUpdate() begins with a closed port and must leave it closed,
// also when the run fails.
TEST_P(SilentDevices, EndTheRunWithOneBoxAndAPlainSentence)
{
    const SilentCase& c = GetParam();
    sim::SimulatorConfig config;
    // The fault has to be set before the fixture is built, because SimFixture takes the
    // configuration by value and a later change would not reach the simulator.
    c.fault(config);
    SimFixture fx(config);
    fx.useOneTextPackage();

    const UpdateButtonOutcome outcome = StartUpdate(fx.ctx);

    ASSERT_EQ(outcome.start, UpdateStart::Ran);
    // The scripted interface records questions as well as messages, so a count of one also shows
    // that the run asked nothing before it gave up.
    ASSERT_EQ(fx.ui.boxes.size(), 1u) << fx.ui.boxes.back().prompt;
    EXPECT_EQ(fx.ui.boxes[0].title, c.boxTitle);
    EXPECT_EQ(fx.ui.boxes[0].prompt, c.boxPrompt);
    EXPECT_EQ(fx.ui.boxes[0].icon, Icon::Critical);
    // status() is the last text set, so earlier progress texts do not matter here.
    EXPECT_EQ(fx.ui.status(), "Fehler beim Update");
    EXPECT_EQ(outcome.run.lineSilent, c.lineSilent);
    EXPECT_EQ(outcome.run.handheldSilent, c.handheldSilent);
    const std::string text = runFailureText(outcome.run);
    EXPECT_EQ(text, c.failureText);
    // Step and command names may stand in outcome.run.failure, but not in the sentence made from
    // it for the user.
    for (const char* internal : {"send_pm01", "DetectHandheld", "QueryDeviceInfo", "query_station_version"})
        EXPECT_EQ(text.find(internal), std::string::npos) << internal;
    EXPECT_EQ(runVerdict(outcome.run), c.verdict);
    // Support still sees the place.
    EXPECT_NE(outcome.run.failure.find("DetectHandheld: "), std::string::npos) << outcome.run.failure;
    // The run is over well inside 20 s when nothing ever comes back; the
    // handheld's 21 acknowledgement attempts take their time.
    if (c.lineSilent) {
        // The fixture's clock starts at 0 and only the pump moves it, so this is the virtual
        // length of the whole run, not real time.
        EXPECT_LT(fx.clock.seconds(), 20.0);
    }
    EXPECT_FALSE(fx.sim.isOpen());
}

// The two rows keep the causes apart. With dropped echoes lineSilent is set and handheldSilent
// stays false: the line gets the blame, not the handheld behind it. The last argument makes `name`
// part of the test's name, so names must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentDevices,
    ::testing::Values(
        SilentCase{"Handheld", [](sim::SimulatorConfig& c) { c.faults.silentHandheld = true; }, kHandheldSilentTitle,
                   kHandheldSilentPrompt, "Der Handregler antwortet nicht.", false, true,
                   "Update fehlgeschlagen: Der Handregler antwortet nicht. Bitte das LocoNet-Kabel des Handreglers "
                   "prüfen und das Update noch einmal starten."},
        SilentCase{"Line", [](sim::SimulatorConfig& c) { c.faults.dropEchoes = true; }, kLineSilentTitle,
                   lineSilentPrompt(PortPlace{}), "Das Interface gibt keine Meldung auf LocoNet wieder.", true,
                   false,
                   "Update fehlgeschlagen: Das Interface gibt keine Meldung auf LocoNet wieder. Bitte Port, "
                   "Interface-Typ, Strom und die Verbindung zu LocoNet prüfen und das Update noch einmal starten."}),
    [](const ::testing::TestParamInfo<SilentCase>& param) { return std::string(param.param.name); });

TEST(HandheldSilentPrompt, SaysWhatToCheckInTheProgramsWords)
{
    const std::string prompt = kHandheldSilentPrompt;
    // rfind() with position 0 can match only at the start, so a result of 0 means that the prompt
    // begins with this sentence.
    EXPECT_EQ(prompt.rfind("Der Handregler antwortet nicht!", 0), 0u);
    for (const char* check : {"an LocoNet angesteckt", "LocoNet-Kabel", "\"Einstellungen\"", "Interface", "ComPort"})
        EXPECT_NE(prompt.find(check), std::string::npos) << check;
    EXPECT_EQ(prompt.find('\n'), std::string::npos) << "the program's boxes break lines with CR";
}

// The sentence for each way a run can fail; a run that succeeded, was
// declined or stopped has none.
TEST(RunFailureText, Table)
{
    struct Case {
        const char* what;
        // Changes a default RunOutcome, so a row names only the fields that matter to its
        // sentence.
        void (*set)(RunOutcome&);
        const char* text;
    };
    // Some rows fix which field wins. kDeclined gives no sentence when declinedByUser is set, but
    // the edition's refusal when it is not. A silent line wins over a failed detection, although
    // both are set.
    const Case cases[] = {
        {"success", [](RunOutcome&) {}, ""},
        {"declined", [](RunOutcome& r) { r.declinedByUser = true; r.firmwareResult = kDeclined; }, ""},
        {"stopped", [](RunOutcome& r) { r.stopped = true; r.firmwareResult = kStopped; }, ""},
        {"package", [](RunOutcome& r) { r.packageResult = kBadDataFile; },
         "Eine Datei des Updatefiles fehlt oder ist unvollständig; es wurde nichts geschrieben."},
        {"station", [](RunOutcome& r) { r.stationResult = kFailed; },
         "Die Zentrale hat den Update-Modus nicht bestätigt."},
        {"refused by the edition", [](RunOutcome& r) { r.firmwareResult = kDeclined; },
         "Dieser Handregler wird mit diesem Programm nicht aktualisiert."},
        {"firmware page", [](RunOutcome& r) { r.firmwareResult = kPageNotVerified; },
         "Die Firmware wurde nicht vollständig übertragen: eine Flash-Seite ließ sich nicht fehlerfrei schreiben."},
        {"firmware version", [](RunOutcome& r) { r.firmwareResult = kWrongVersion; },
         "Nach dem Update meldet der Handregler eine andere Version als die Firmware-Datei."},
        {"data", [](RunOutcome& r) { r.uploadResult = kFailed; },
         "Die Daten wurden nicht vollständig geladen: der Handregler hat nicht wie erwartet geantwortet."},
        {"configuration", [](RunOutcome& r) { r.uploadResult = kConfigurationNotVerified; },
         "Die Daten wurden nicht vollständig geladen: die Konfiguration ließ sich nicht zuverlässig lesen oder "
         "zurücklesen."},
        {"silent line over everything", [](RunOutcome& r) { r.lineSilent = true; r.detectResult = kFailed; },
         "Das Interface gibt keine Meldung auf LocoNet wieder."},
    };
    for (const Case& c : cases) {
        // A new outcome for each row, so no field carries over from the row before.
        RunOutcome run;
        c.set(run);
        EXPECT_EQ(runFailureText(run), c.text) << c.what;
    }
}

} // namespace
} // namespace korvo::test
