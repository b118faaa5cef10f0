// --verify-only ends as an update does: its verdict, then the summary line.
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "package_files.h"
#include "sim_fixture.h"
#include "test_port.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace korvo::test {
namespace {

// Runs the command line's entry function inside the test process, with clock, event pump and port
// from one SimFixture and string streams in place of the terminal. The captured output is split
// into lines so that the verdict and the summary can be checked by their position from the end. A
// final newline adds no empty line, which keeps the summary the last element.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(VerifyOnlyCommandLine, EndsWithItsVerdictAndTheSummaryLine)
{
    TempFolder folder;
    const sim::DemoPackage package = writeShortDemoPackage(folder.path(), 1);
    SimFixture fx(configForPackage(package));
    // One value per line: package index, interface type 3, port. The options name none of these,
    // so the run depends on this file.
    writeTextFile(folder.file("KorvoUpd.cfg"), package.indexPath + "\r\n3\r\n" + kTestPortText + "\r\n");
    CliOptions options;
    options.settingsFile = folder.file("KorvoUpd.cfg");
    options.verifyOnly = true;
    options.yes = true;
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    CliPlatform platform(fx.clock, fx.pump, fx.sim, out, err, in);
    platform.programFolder = folder.path();

    // A handheld that never got this package: every block differs.
    const int status = runCommandLineUpdate(options, "korvoupd-cli", platform);

    EXPECT_EQ(status, kExitFailure);
    // Output that is no terminal: each line after its time of day ("HH:MM:SS ").
    const auto lines = linesOf(out.str());
    // Must stop the test here: with fewer than two lines, size() - 2 below would wrap around.
    ASSERT_GE(lines.size(), 2u) << out.str();
    // The time of day takes 8 characters and a space, so the text starts at index 9.
    EXPECT_EQ(lines[lines.size() - 2].substr(9).rfind("Prüfung beendet: ", 0), 0u) << lines[lines.size() - 2];
    EXPECT_TRUE(
        std::regex_match(lines.back().substr(9), std::regex("Zusammenfassung: Prüfung, Handregler 40250, Version "
                                                            "[0-9]+\\.[0-9]+, Blöcke gleich 0, abweichend [0-9]+, "
                                                            "Dauer [0-9]+:[0-5][0-9], Ergebnis: Fehler \\(1\\)")))
        << lines.back();
    EXPECT_EQ(out.str().find("Ende: "), std::string::npos);
}

} // namespace
} // namespace korvo::test
