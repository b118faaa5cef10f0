// A package that cannot be used whole is judged before the port is opened:
// the command line exits 2 with a message that names the file and what is
// wrong, and nothing reaches the command station or the handheld.
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "package_files.h"
#include "sim_fixture.h"
#include "test_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvo::test {
namespace {

// One way to spoil the package. A case passes only if the error output holds both the full path of
// `named` and the text in `saying`.
struct BrokenCase {
    const char* what;
    // Spoils the good package in `folder`; returns the index to run with
    // (empty: none given, the settings' remembered one counts).
    std::function<std::string(const TempFolder& folder)> spoil;
    std::string named;  // relative to the folder; empty: no file can be named
    const char* saying; // what the message says is wrong
};

// A package that a run takes whole: a firmware of the version it announces,
// a language file and a character file.
std::string writeGoodPackage(const TempFolder& folder)
{
    // Version 1, 5 has to agree with FUNKVERSION=1.5 in the index below. Change one without the
    // other and the good package is refused as well.
    writeFirmwareFile(folder.file("funk.bin"), 1, 5, 18, 10, 16, firmwareTestImage(3));
    writeTextFile(folder.file("de.txt"), "01: EINS\r\n02: ZWEI\r\n");
    // Two leading bytes, 3 and 4, then eight bytes of data. The short-file case keeps the first
    // two and leaves only one of the eight.
    writeBinaryFile(folder.file("z1.bin"), {3, 4, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55});
    const std::string index = folder.file("neu.kup");
    writeTextFile(index, "FUNK=funk.bin\r\nFUNKVERSION=1.5\r\nDEUTSCH=de.txt\r\nZEICHEN=z1.bin\r\n");
    return index;
}

// Built with the same arguments as the good firmware, so only the length is wrong. The size must
// stay below that of the full file, since resize would otherwise append zeros instead of cutting.
std::vector<std::uint8_t> firmwareCutAt(std::size_t bytes)
{
    auto file = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage(3));
    file.resize(bytes);
    return file;
}

// A new fixture is made for each test, but all runs within one test share the simulator and both
// output streams. Texts therefore pile up unless the test clears them.
class BrokenPackage : public ::testing::Test {
protected:
    // The command line's whole run in-process against the simulator.
    int run(const std::optional<std::string>& index, const std::string& rememberedPackage)
    {
        // The remembered package is the first line of the settings file; interface type and port
        // are always valid, so a refusal can only be due to the package.
        writeTextFile(settings.file("KorvoUpd.cfg"), rememberedPackage + "\r\n3\r\n" + kTestPortText + "\r\n");
        CliOptions options;
        options.settingsFile = settings.file("KorvoUpd.cfg");
        // Without an index the option keeps its initial value, and the run has to fall back on the
        // package from the settings file.
        if (index)
            options.package = *index;
        options.yes = true;
        // Nothing can be read from this stream, so no run can depend on typed input.
        std::istringstream in;
        CliPlatform platform(fx.clock, fx.pump, fx.sim, out, err, in);
        platform.programFolder = settings.path();
        return runCommandLineUpdate(options, "korvoupd-cli", platform);
    }

    SimFixture fx;
    TempFolder settings;
    std::ostringstream out;
    std::ostringstream err;
};

// Spoils a good package in one place per case, so the message can be traced to that single change.
TEST_F(BrokenPackage, IsRefusedBeforeTheBusWithItsFileNamed)
{
    const std::vector<BrokenCase> cases{
        {"index given but missing", [](const TempFolder& f) { return f.file("fehlt.kup"); }, "fehlt.kup",
         "Das Updatefile fehlt oder kann nicht gelesen werden!"},
        {"empty index",
         [](const TempFolder& f) {
             writeTextFile(f.file("neu.kup"), "");
             return f.file("neu.kup");
         },
         "neu.kup", "Das Updatefile nennt keine Firmware- und keine Datendatei!"},
        {"index of random bytes",
         [](const TempFolder& f) {
             // A fixed formula instead of a random generator gives the same bytes in every run:
             // 13, 110, 207, 53 and so on, all below 251.
             std::vector<std::uint8_t> noise;
             for (int i = 0; i < 600; ++i)
                 noise.push_back(static_cast<std::uint8_t>((i * 97 + 13) % 251));
             writeBinaryFile(f.file("neu.kup"), noise);
             return f.file("neu.kup");
         },
         "neu.kup", "Das Updatefile nennt keine Firmware- und keine Datendatei!"},
        {"index with comments only",
         [](const TempFolder& f) {
             // Lines that start with ";" are comments, so this index names no more than an empty
             // one and gets the same message.
             writeTextFile(f.file("neu.kup"), "; Paket 2027\r\n; ohne Eintrag\r\n");
             return f.file("neu.kup");
         },
         "neu.kup", "Das Updatefile nennt keine Firmware- und keine Datendatei!"},
        {"index is a folder",
         [](const TempFolder& f) {
             // The path exists but cannot be read as a file; the check must not stop at whether
             // the name is there.
             std::filesystem::create_directory(f.file("ordner.kup"));
             return f.file("ordner.kup");
         },
         "ordner.kup", "Das Updatefile fehlt oder kann nicht gelesen werden!"},
        {"firmware of another version",
         [](const TempFolder& f) {
             // Overwrites the 1.5 firmware while the index still announces 1.5; the message has to
             // give both versions.
             writeFirmwareFile(f.file("funk.bin"), 1, 4, 18, 10, 16, firmwareTestImage(3));
             return f.file("neu.kup");
         },
         "funk.bin", "Falsche Version! Die Firmware-Datei enthält Version 1.4, das Updatefile nennt Version 1.5."},
        {"firmware missing",
         [](const TempFolder& f) {
             // Reported under the heading of a wrong version, because without a file there is no
             // version to compare. The cut-off firmware in the next case gets a different message.
             std::filesystem::remove(f.file("funk.bin"));
             return f.file("neu.kup");
         },
         "funk.bin", "Falsche Version! Die Firmware-Datei fehlt oder ist keine Firmware-Datei"},
        {"firmware cut off after its header",
         [](const TempFolder& f) {
             // 5000 bytes still include the header, so the version agrees and only the missing
             // rest can be the cause of the refusal.
             writeBinaryFile(f.file("funk.bin"), firmwareCutAt(5000));
             return f.file("neu.kup");
         },
         "funk.bin", "Datei fehlt oder ist unvollständig!"},
        {"language file missing",
         [](const TempFolder& f) {
             std::filesystem::remove(f.file("de.txt"));
             return f.file("neu.kup");
         },
         "de.txt", "Datei fehlt oder ist unvollständig!"},
        {"character file short",
         [](const TempFolder& f) {
             writeBinaryFile(f.file("z1.bin"), {3, 4, 0x55});
             return f.file("neu.kup");
         },
         "z1.bin", "Datei fehlt oder ist unvollständig!"},
        {"language line without its colon",
         [](const TempFolder& f) {
             // The bad line stands between two good ones, so the number 2 in the message shows
             // that lines are counted from 1.
             writeTextFile(f.file("de.txt"), "01: EINS\r\n02 ZWEI\r\n03: DREI\r\n");
             return f.file("neu.kup");
         },
         "de.txt", "Falsche Dateiformat! In Zeile 2 steht an dritter Stelle kein \":\"."},
        {"language file cut off mid-line",
         [](const TempFolder& f) {
             // The last line is a single "0" with no third character at all. It has to be reported
             // like a wrong third character, not skipped as a remnant.
             writeTextFile(f.file("de.txt"), "01: EINS\r\n02: ZWEI\r\n0");
             return f.file("neu.kup");
         },
         "de.txt", "Falsche Dateiformat! In Zeile 3 steht an dritter Stelle kein \":\"."},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        // The returned index is not used here, because each case names its own, which may be a
        // file that does not exist.
        writeGoodPackage(folder);
        const std::string index = c.spoil(folder);
        // Both streams still hold the previous case's text, in which a search below could find a
        // message that this case never gave.
        out.str("");
        err.str("");

        EXPECT_EQ(run(index, ""), kExitBadStart) << out.str() << err.str();

        // The simulator is shared by all cases, so this also fails if any earlier case had opened
        // the port.
        EXPECT_TRUE(fx.sim.openedName().empty()) << "the port stays closed";
        EXPECT_TRUE(fx.sim.traffic().empty());
        const std::string file = folder.file(c.named);
        EXPECT_NE(err.str().find(file), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.saying), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find("Update erfolgreich"), std::string::npos) << out.str();
        // The refusal itself goes to the error output, while the closing result line, with the
        // exit status in brackets, goes to the normal output.
        EXPECT_NE(out.str().find("Ergebnis: nicht gestartet (2)"), std::string::npos) << out.str();
    }
}

// Without --package the remembered one counts: gone since, or never chosen.
TEST_F(BrokenPackage, ARememberedPackageThatIsGoneOrNoneAtAllIsRefusedAlike)
{
    // The file is only named, never written, which stands for a package deleted since the last
    // run.
    TempFolder folder;
    const std::string gone = folder.file("alt.kup");
    EXPECT_EQ(run(std::nullopt, gone), kExitBadStart);
    EXPECT_NE(err.str().find("Fehler: " + gone + ": Das Updatefile fehlt oder kann nicht gelesen werden!"),
              std::string::npos)
        << err.str();

    // Cleared so that the next search cannot match text from the first run.
    err.str("");
    EXPECT_EQ(run(std::nullopt, ""), kExitBadStart);
    // With nothing chosen there is no file to name, so this message stands without a path.
    EXPECT_NE(err.str().find("Es ist kein Updatefile gewählt!"), std::string::npos) << err.str();
    EXPECT_TRUE(fx.sim.openedName().empty());
    EXPECT_TRUE(fx.sim.traffic().empty());
}

// The good package itself runs: the refusals above come from the spoiling.
TEST_F(BrokenPackage, TheGoodPackageRuns)
{
    TempFolder folder;
    const int status = run(writeGoodPackage(folder), "");
    EXPECT_FALSE(fx.sim.openedName().empty());
    // Claims only that the run got past the checks before the start; how the update itself ends is
    // not judged here.
    EXPECT_NE(status, kExitBadStart) << out.str() << err.str();
}

} // namespace
} // namespace korvo::test
