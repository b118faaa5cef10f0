/*
 * Checks the firmware file format at three levels: the text helpers, the parsers on bytes in
 * memory, and the readers that open a file by name. The generated bytes serve as the known good
 * file, and most failure cases are made by cutting them or changing one byte. ReadFirmwareImage
 * reports through its return value and leaves the blocks read so far in the image, while
 * ReadFirmwareHeader returns 0 or 1 and shows a message box on failure. The scripted user
 * interface records those boxes so that their text can be compared.
 */
#include "package/firmware_file.h"
#include "package_files.h"
#include "scripted_ui.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvo::test {
namespace {

// Each part is written as a whole number, so minor 10 gives "2.10" and not "2.1". The range ends
// at 255 because each part is one byte in the file.
TEST(FirmwareTexts, PlainDecimalWithoutLeadingZeros)
{
    EXPECT_EQ(firmwareVersionText(1, 5), "1.5");
    EXPECT_EQ(firmwareVersionText(2, 10), "2.10");
    EXPECT_EQ(firmwareVersionText(0, 0), "0.0");
    EXPECT_EQ(firmwareVersionText(255, 255), "255.255");
    EXPECT_EQ(firmwareDateText(18, 10, 16), "18.10.16");
    EXPECT_EQ(firmwareDateText(1, 2, 3), "1.2.3");
}

// The other tests build on this generator, so its output must first pass both parsers unchanged.
TEST(FirmwareFileGenerator, WritesTheWholeLayout)
{
    const auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage());
    ASSERT_EQ(bytes.size(), kFirmwareFileBytes);
    FirmwareImage image;
    EXPECT_EQ(parseFirmwareImage(bytes.data(), bytes.size(), image), FirmwareFileError::None);
    std::string version;
    std::string date;
    EXPECT_EQ(parseFirmwareHeader(bytes.data(), bytes.size(), version, date), FirmwareHeaderCheck::Ok);
    EXPECT_EQ(version, "1.5");
    EXPECT_EQ(date, "18.10.16");
}

class FirmwareFileTest : public ::testing::Test {
protected:
    // Must stay declared before path, whose initialiser calls dir.file; members are initialised in
    // the order of their declaration.
    TempFolder dir;
    std::string path = dir.file("funk.bin");
    ScriptedUserInterface ui;
};

TEST_F(FirmwareFileTest, HeaderOfAValidFile)
{
    writeFirmwareFile(path, 2, 10, 18, 10, 16, firmwareTestImage());
    // Both texts start with old content, so the test shows that the call replaces them.
    std::string version = "alt";
    std::string date = "alt";
    EXPECT_EQ(ReadFirmwareHeader(ui, path, version, date), 0);
    EXPECT_EQ(version, "2.10");
    EXPECT_EQ(date, "18.10.16");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(FirmwareFileTest, HeaderFailureClearsTheTexts)
{
    writeTextFile(path, "Tarvenholm 40250 Update File Version 1.01xxxxx");
    std::string version = "alt";
    std::string date = "alt";
    EXPECT_EQ(ReadFirmwareHeader(ui, path, version, date), 1);
    EXPECT_EQ(version, "");
    EXPECT_EQ(date, "");
    // ASSERT ends the test here if no box came; the lines below index boxes[0].
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Falsches Fileformat!");
    EXPECT_EQ(ui.boxes[0].title, "Achtung!");
    EXPECT_EQ(ui.boxes[0].buttons, Buttons::Ok);
    EXPECT_EQ(ui.boxes[0].icon, Icon::Critical);
}

TEST_F(FirmwareFileTest, WholeValidFile)
{
    const auto image = firmwareTestImage(3);
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, image);
    bytes.insert(bytes.end(), 100, 0xEE); // bytes after the last record are not read
    writeBinaryFile(path, bytes);

    FirmwareImage read;
    ASSERT_EQ(ReadFirmwareImage(path, read), FirmwareFileError::None);
    EXPECT_EQ(read.versionText, "1.5");
    EXPECT_EQ(read.dateText, "18.10.16");
    ASSERT_EQ(read.blocks.size(), kFirmwareBlockCount);
    // The blocks are joined in reading order, so a swapped or incomplete block would differ from
    // the image.
    std::vector<std::uint8_t> joined;
    for (const auto& block : read.blocks)
        joined.insert(joined.end(), block.begin(), block.end());
    EXPECT_EQ(joined, image);
}

TEST_F(FirmwareFileTest, OneByteShortIsTooShort)
{
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage());
    bytes.pop_back();
    writeBinaryFile(path, bytes);
    FirmwareImage read;
    EXPECT_EQ(ReadFirmwareImage(path, read), FirmwareFileError::TooShort);
    // The complete records before the cut are there, the cut one is not.
    EXPECT_EQ(read.blocks.size(), kFirmwareBlockCount - 1);
}

TEST_F(FirmwareFileTest, ShortFiles)
{
    // An empty file, cuts inside the header, the bare 46-byte header, and a first record that ends
    // after 65 bytes. None of them holds a complete record, so no block may appear.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{40}, std::size_t{45}, std::size_t{46}, std::size_t{46 + 65}}) {
        auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage());
        bytes.resize(length);
        writeBinaryFile(path, bytes);
        FirmwareImage read;
        EXPECT_EQ(ReadFirmwareImage(path, read), FirmwareFileError::TooShort) << length;
        EXPECT_TRUE(read.blocks.empty()) << length;
    }
}

TEST_F(FirmwareFileTest, RecordCarryingTheWrongNumber)
{
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage());
    // The block number is stored high byte first, so offset 1 within the record is its low byte.
    // Records 0 to 16 are read before the mismatch, which leaves 17 blocks.
    bytes[kFirmwareHeaderBytes + 17 * kFirmwareRecordBytes + 1] = 18; // record 17 says block 18
    writeBinaryFile(path, bytes);
    FirmwareImage read;
    EXPECT_EQ(ReadFirmwareImage(path, read), FirmwareFileError::BadRecordOrder);
    EXPECT_EQ(read.blocks.size(), 17u);
}

TEST_F(FirmwareFileTest, HighByteOfTheBlockNumberCounts)
{
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage());
    // The low byte 0x2C still fits record 300. A reader that compared only the low byte would
    // accept this record.
    bytes[kFirmwareHeaderBytes + 300 * kFirmwareRecordBytes] = 0x02; // 300 = 0x012C becomes 0x022C
    writeBinaryFile(path, bytes);
    FirmwareImage read;
    EXPECT_EQ(ReadFirmwareImage(path, read), FirmwareFileError::BadRecordOrder);
    EXPECT_EQ(read.blocks.size(), 300u);
}

// Record 5 carries number 9 and the file ends after ten whole records. The expected BadRecordOrder
// shows that records are checked in order as they are read, and that the length is not judged
// beforehand.
TEST_F(FirmwareFileTest, BadRecordBeforeTheCutIsReportedFirst)
{
    auto bytes = firmwareFileBytes(1, 5, 18, 10, 16, firmwareTestImage());
    bytes[kFirmwareHeaderBytes + 5 * kFirmwareRecordBytes + 1] = 9;
    bytes.resize(kFirmwareHeaderBytes + 10 * kFirmwareRecordBytes);
    writeBinaryFile(path, bytes);
    FirmwareImage read;
    EXPECT_EQ(ReadFirmwareImage(path, read), FirmwareFileError::BadRecordOrder);
}

TEST_F(FirmwareFileTest, MissingFileOrFolderCannotBeOpened)
{
    FirmwareImage read;
    EXPECT_EQ(ReadFirmwareImage(dir.file("fehlt.bin"), read), FirmwareFileError::CannotOpen);
    // A folder exists under its name but is no file to read, so it counts as not openable, just
    // like the empty name.
    EXPECT_EQ(ReadFirmwareImage(dir.path(), read), FirmwareFileError::CannotOpen);
    EXPECT_EQ(ReadFirmwareImage("", read), FirmwareFileError::CannotOpen);
}

// /dev/zero opens and delivers bytes without end, so it must be refused as a file rather than read
// and judged by its content.
TEST_F(FirmwareFileTest, DeviceIsNotAFirmwareFile)
{
    if (!std::filesystem::exists("/dev/zero"))
        GTEST_SKIP() << "no /dev/zero";
    FirmwareImage read;
    EXPECT_EQ(ReadFirmwareImage("/dev/zero", read), FirmwareFileError::CannotOpen);
    std::string version;
    std::string date;
    EXPECT_EQ(ReadFirmwareHeader(ui, "/dev/zero", version, date), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Updatefile nicht vorhanden!");
}

TEST_F(FirmwareFileTest, NameWithNulDoesNotOpenAShorterName)
{
    writeFirmwareFile(path, 1, 5, 18, 10, 16, firmwareTestImage());
    // The length 5 is needed because the literal starts with a NUL and would otherwise give an
    // empty string. A C file function would stop at that NUL and open the valid funk.bin, which
    // exists here.
    const std::string withNul = path + std::string("\0.old", 5);
    FirmwareImage read;
    EXPECT_EQ(ReadFirmwareImage(withNul, read), FirmwareFileError::CannotOpen);
    std::string version;
    std::string date;
    EXPECT_EQ(ReadFirmwareHeader(ui, withNul, version, date), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Updatefile nicht vorhanden!");
}

} // namespace
} // namespace korvo::test
