/*
 * Runs ChoosePackage and Startup with a scripted user interface and real files in a temporary
 * folder, then looks at the settings file, the loaded package and the boxes. A test writes an
 * index, mostly with a firmware file beside it, queues the path that the file dialog will return
 * and calls the command. The settings file is three lines ended by CR LF: the index path, the
 * interface type and the port number. SetUp fixes the last two, which is why the expected texts
 * end in 3 and 4.
 */
#include "app/main_commands.h"
#include "package_test_fixture.h"

#include <fstream>
#include <sstream>

namespace korvo::test {
namespace {

// Binary mode keeps CR LF as it is on disk, so the comparisons also hold on Windows. A file that
// cannot be opened gives an empty string, not an error.
std::string fileContent(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

class PackageMenuTest : public PackageFixture {
protected:
    void SetUp() override
    {
        ctx.settingsPath = dir.file("KorvoUpd.cfg");
        ctx.programFolder = dir.path();
        ctx.settings.InterfaceType = "3";
        ctx.settings.ComPortNr = "4";
    }
};

TEST_F(PackageMenuTest, ChoosingAPackageWritesTheSettingsBeforeLoading)
{
    // This text is no firmware, so loading raises two boxes and gives onBox two moments to look at
    // the settings file.
    writeTextFile(dir.file("funk.bin"), "kein Update");
    const std::string index = writeIndex("FUNK=funk.bin\r\nFUNKVERSION=1.5\r\n");
    ui.fileDialogPaths.push_back(index);
    std::vector<std::string> settingsAtBox;
    // Takes a copy of the settings file while a box is up. Both copies must already hold the new
    // path; saving after loading would leave them without it.
    ui.onBox = [&](const RecordedBox&) { settingsAtBox.push_back(fileContent(ctx.settingsPath)); };

    ChoosePackage(ctx);

    ASSERT_EQ(ui.fileDialogCalls.size(), 1u);
    EXPECT_EQ(ui.fileDialogCalls[0].initialName, "");
    EXPECT_EQ(ui.fileDialogCalls[0].title, "KUP-File --> Update-Laden: KUP-File");
    EXPECT_EQ(ui.fileDialogCalls[0].extension, "KUP");
    EXPECT_EQ(ui.fileDialogCalls[0].initialFolder, dir.path());
    EXPECT_EQ(ctx.settings.UpdateFile, index);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"Falsches Fileformat!", "Falsche Version!"}));
    const std::string expected = index + "\r\n3\r\n4\r\n";
    EXPECT_EQ(settingsAtBox, (std::vector<std::string>{expected, expected}));
}

TEST_F(PackageMenuTest, ChoosingAValidPackageShowsItsVersions)
{
    writeFirmware("funk.bin", 2, 1);
    ui.fileDialogPaths.push_back(writeIndex("FUNK=funk.bin\r\nFUNKVERSION=2.1\r\nZENTRALEVERSION=1.0\r\n"));
    ChoosePackage(ctx);
    EXPECT_TRUE(ui.boxes.empty());
    // Versions are shown as numbers with a decimal comma: 2.1 becomes "2,1" and 1.0 loses its zero
    // fraction. An index that names a version without a firmware file for it raises no box.
    EXPECT_EQ(ui.funkVersion, "2,1");
    EXPECT_EQ(ui.zentraleVersion, "1");
    EXPECT_EQ(ctx.package.FunkFile, folder() + "funk.bin");
}

TEST_F(PackageMenuTest, CancelKeepsThePackageAndWritesNothing)
{
    writeFirmware("funk.bin", 2, 1);
    const std::string index = writeIndex("FUNK=funk.bin\r\nFUNKVERSION=2.1\r\n");
    ui.fileDialogPaths.push_back(index);
    ChoosePackage(ctx);
    // The first choice must have loaded, or finding the same state after the cancel would prove
    // nothing.
    ASSERT_EQ(ctx.package.FunkFile, folder() + "funk.bin");
    const std::string settingsBefore = fileContent(ctx.settingsPath);
    ASSERT_EQ(settingsBefore, index + "\r\n3\r\n4\r\n");

    ChoosePackage(ctx); // nothing queued: the dialog returns the empty initial name

    EXPECT_EQ(ui.fileDialogCalls.size(), 2u);
    EXPECT_EQ(ctx.settings.UpdateFile, index);
    EXPECT_EQ(fileContent(ctx.settingsPath), settingsBefore);
    EXPECT_EQ(ctx.package.FunkFile, folder() + "funk.bin");
    EXPECT_EQ(ui.funkVersion, "2,1");
    EXPECT_TRUE(ui.boxes.empty());

    // A later write (the interface dialog's OK) keeps the package.
    ASSERT_TRUE(ctx.saveSettings());
    EXPECT_EQ(fileContent(ctx.settingsPath), settingsBefore);
}

TEST_F(PackageMenuTest, APathWithALineBreakIsRefusedAndTheSettingsStay)
{
    writeFirmware("funk.bin", 2, 1);
    const std::string index = writeIndex("FUNK=funk.bin\r\nFUNKVERSION=2.1\r\n");
    ui.fileDialogPaths.push_back(index);
    ChoosePackage(ctx);
    const std::string settingsBefore = fileContent(ctx.settingsPath);

    // The settings file keeps one value a line, so this path would take two lines and push the
    // interface type and the port number down by one.
    ui.fileDialogPaths.push_back(folder() + "zwei\nzeilen.kup");
    ChoosePackage(ctx);

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, kPathWithLineBreakPrompt);
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
    EXPECT_EQ(ctx.settings.UpdateFile, index);
    EXPECT_EQ(fileContent(ctx.settingsPath), settingsBefore);
    EXPECT_EQ(ctx.package.FunkFile, folder() + "funk.bin");
}

TEST_F(PackageMenuTest, ASettingsFileThatCannotBeWrittenIsReportedAndThePackageStillLoads)
{
    writeFirmware("funk.bin", 2, 1);
    ui.fileDialogPaths.push_back(writeIndex("FUNK=funk.bin\r\nFUNKVERSION=2.1\r\n"));
    // Nothing creates the folder "gone", so the settings file cannot be opened for writing.
    ctx.settingsPath = dir.file("gone") + "/KorvoUpd.cfg";

    ChoosePackage(ctx);

    EXPECT_EQ(prompts(), (std::vector<std::string>{"Die Einstellungen konnten nicht gespeichert werden!"}));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Fehler");
    EXPECT_EQ(ui.funkVersion, "2,1");
}

TEST_F(PackageMenuTest, StartupLoadsTheRememberedPackage)
{
    writeFirmware("funk.bin", 2, 1);
    const std::string index = writeIndex("FUNK=funk.bin\r\nFUNKVERSION=2.1\r\n");
    // Written by hand in the form that ChoosePackage saves, so this covers the reading side of the
    // same format.
    writeTextFile(ctx.settingsPath, index + "\r\n3\r\n4\r\n");
    Startup(ctx);
    EXPECT_EQ(ui.funkVersion, "2,1");
    EXPECT_EQ(ctx.package.FunkFile, folder() + "funk.bin");
}

TEST_F(PackageMenuTest, StartupWithAVanishedPackageLoadsNothing)
{
    writeTextFile(ctx.settingsPath, dir.file("weg.kup") + "\r\n3\r\n4\r\n");
    Startup(ctx);
    EXPECT_EQ(ui.funkVersion, "---");
    EXPECT_EQ(ui.zentraleVersion, "---");
    // The remembered path survives although its file is gone, and the start-up raises no box about
    // it.
    EXPECT_EQ(ctx.settings.UpdateFile, dir.file("weg.kup"));
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
} // namespace korvo::test
