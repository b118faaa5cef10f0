// Files the program reads by name must never block it or take unbounded
// memory: a pipe, a device, an endless or huge file, a name with a NUL byte.
#include "../package/package_test_fixture.h"
#include "text/bounded_file.h"
#include "app/device_constants.h"
#include "app/settings.h"
#include "text/text_file.h"
#include "package/package_index.h"
#include "upload/language_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace korvo::test {
namespace {

class BoundedReadsTest : public PackageFixture {
protected:
    // Names of files nobody may read whole; each reader must treat them as
    // missing or read only up to its bound.
    std::vector<std::pair<std::string, std::string>> unusableFiles()
    {
        std::vector<std::pair<std::string, std::string>> files;
        // Windows has no named pipes in its file system.
        if (makeFifo(dir.file("pipe")))
            files.emplace_back("pipe", dir.file("pipe"));
        std::filesystem::create_directory(dir.file("folder"));
        files.emplace_back("folder", dir.file("folder"));
        if (std::filesystem::exists("/dev/zero"))
            files.emplace_back("endless device", "/dev/zero");
        writeTextFile(dir.file("real"), "x");
        files.emplace_back("NUL in the name", dir.file("real") + std::string(1, '\0') + "ignored");
        return files;
    }
};

TEST_F(BoundedReadsTest, SettingsDeviceConstantsIndexAndLanguageFilesReadNothingFromThem)
{
    for (const auto& [what, path] : unusableFiles()) {
        SCOPED_TRACE(what);
        const Settings settings = ReadSettingsFile(path);
        EXPECT_EQ(settings.UpdateFile, "");
        EXPECT_EQ(settings.InterfaceType, "");
        EXPECT_EQ(ReadDeviceConstants(path).LnModeConfirm, DeviceConstants{}.LnModeConfirm);

        LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, path);
        EXPECT_EQ(ctx.package.ZeichenCount(), 0);

        ui.boxes.clear();
        LanguageFile texts;
        EXPECT_FALSE(ReadLanguageFile(ctx.ui, path, texts));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].prompt, path + "\rDatei fehlt oder ist unvollständig!");
    }
}

TEST_F(BoundedReadsTest, HugeFilesAreReadOnlyUpToTheirBound)
{
    // 4 GiB of zero bytes: one endless line.
    const std::string huge = dir.file("huge");
    makeHugeFile(huge, std::uintmax_t{4} << 30);

    EXPECT_EQ(ReadSettingsFile(huge).UpdateFile, "");
    EXPECT_EQ(ReadDeviceConstants(huge).StationEntryKey, DeviceConstants{}.StationEntryKey);
    LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, huge);
    EXPECT_EQ(ctx.package.FunkFile, "");

    LanguageFile texts;
    ASSERT_TRUE(ReadLanguageFile(ctx.ui, huge, texts));
    EXPECT_TRUE(texts.malformed);
    EXPECT_TRUE(texts.texts.empty());

    std::string bytes;
    bool cut = false;
    ASSERT_TRUE(readTextFile(huge, 1000, bytes, cut));
    EXPECT_EQ(bytes.size(), 1000u);
    EXPECT_TRUE(cut);
}

TEST_F(BoundedReadsTest, ValuesBeforeTheBoundOfALongFileStillCount)
{
    // A good index followed by more than the bound of comment lines.
    std::string index = "DEUTSCH=de.txt\r\n";
    while (index.size() <= kMaxIndexFileBytes)
        index += "; Kommentar\r\n";
    index += "ENGLISCH=en.txt\r\n";
    LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, writeIndex(index));
    EXPECT_EQ(ctx.package.DeutschFile, "de.txt");
    EXPECT_EQ(ctx.package.EnglischFile, "");
}

TEST_F(BoundedReadsTest, OverlongSettingsLineHoldsNoValue)
{
    writeTextFile(dir.file("KorvoUpd.cfg"), std::string(kMaxTextLineBytes + 1, 'x') + "\r\n3\r\n4\r\n");
    const Settings settings = ReadSettingsFile(dir.file("KorvoUpd.cfg"));
    EXPECT_EQ(settings.UpdateFile, "");
    EXPECT_EQ(settings.InterfaceType, "3");
    EXPECT_EQ(settings.ComPortNr, "4");
}

TEST_F(BoundedReadsTest, OverlongDeviceConstantsLineKeepsTheDefault)
{
    writeTextFile(dir.file("KorvoUpd.ini"), "[Device]\r\nLnModeConfirm=1234" + std::string(kMaxTextLineBytes, ' ') +
                                                "\r\nRestartConfirmation=01,02,03\r\n");
    const DeviceConstants constants = ReadDeviceConstants(dir.file("KorvoUpd.ini"));
    EXPECT_EQ(constants.LnModeConfirm, DeviceConstants{}.LnModeConfirm);
    EXPECT_EQ(constants.RestartConfirmation, (std::array<std::uint8_t, 3>{1, 2, 3}));
}

} // namespace
} // namespace korvo::test
