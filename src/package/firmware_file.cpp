/*
 * Extracts version and date texts and the image blocks from a firmware file. The two Read
 * functions load at most the bytes they need through readFileStart and hand them to a parse
 * function, so the format checks work equally on bytes in memory. Both parsers take their texts
 * from setTexts, which knows no size and therefore must run after a length check. The output
 * arguments are reset before anything can fail, so no result of an earlier call survives.
 */
#include "package/firmware_file.h"

#include "platform/user_interface.h"

#include <algorithm>
#include <cstring>

namespace korvo {

namespace {

constexpr std::size_t kVersionOffset = kFirmwareHeaderLineBytes;

void setTexts(const std::uint8_t* header, std::string& versionText, std::string& dateText)
{
    const std::uint8_t* v = header + kVersionOffset;
    versionText = firmwareVersionText(v[0], v[1]);
    dateText = firmwareDateText(v[2], v[3], v[4]);
}

} // namespace

std::string firmwareVersionText(int major, int minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string firmwareDateText(int day, int month, int year)
{
    return std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year);
}

FirmwareHeaderCheck parseFirmwareHeader(const std::uint8_t* data, std::size_t size, std::string& versionText,
                                        std::string& dateText)
{
    versionText.clear();
    dateText.clear();
    // The size test comes first, so memcmp never reads past a short or empty buffer. At least 46
    // bytes are needed, 41 for the header line and 5 for version and date.
    if (size < kFirmwareHeaderBytes || std::memcmp(data, kFirmwareHeaderLine, kFirmwareHeaderLineBytes) != 0)
        return FirmwareHeaderCheck::WrongFormat;
    setTexts(data, versionText, dateText);
    return FirmwareHeaderCheck::Ok;
}

int ReadFirmwareHeader(UserInterface& ui, const std::string& path, std::string& versionText, std::string& dateText)
{
    versionText.clear();
    dateText.clear();
    std::vector<std::uint8_t> bytes;
    if (!readFileStart(path, kFirmwareHeaderBytes, bytes)) {
        ui.messageBox("Updatefile nicht vorhanden!", "Achtung!", Buttons::Ok, Icon::Critical);
        return 1;
    }
    if (parseFirmwareHeader(bytes.data(), bytes.size(), versionText, dateText) != FirmwareHeaderCheck::Ok) {
        ui.messageBox("Falsches Fileformat!", "Achtung!", Buttons::Ok, Icon::Critical);
        return 1;
    }
    return 0;
}

FirmwareFileError parseFirmwareImage(const std::uint8_t* data, std::size_t size, FirmwareImage& out)
{
    out = FirmwareImage{};
    if (size < kFirmwareHeaderBytes)
        return FirmwareFileError::TooShort;
    setTexts(data, out.versionText, out.dateText);
    out.blocks.reserve(kFirmwareBlockCount);
    for (std::size_t n = 0; n < kFirmwareBlockCount; ++n) {
        const std::size_t offset = kFirmwareHeaderBytes + n * kFirmwareRecordBytes;
        // Comparing offset with size first keeps the unsigned subtraction from wrapping. Record 0
        // starts at byte 46, so a 100-byte file fails at n = 0, with 54 of the 66 record bytes
        // left.
        if (offset > size || size - offset < kFirmwareRecordBytes)
            return FirmwareFileError::TooShort;
        const std::uint8_t* record = data + offset;
        // The high byte comes first: bytes 1 and 240 give 496, the number of the last record.
        const std::size_t blockNumber = static_cast<std::size_t>(record[0]) * 256 + record[1];
        if (blockNumber != n)
            return FirmwareFileError::BadRecordOrder;
        auto& block = out.blocks.emplace_back();
        std::copy_n(record + 2, kFirmwareBlockBytes, block.begin());
    }
    return FirmwareFileError::None;
}

FirmwareFileError ReadFirmwareImage(const std::string& path, FirmwareImage& out)
{
    out = FirmwareImage{};
    std::vector<std::uint8_t> bytes;
    if (!readFileStart(path, kFirmwareFileBytes, bytes))
        return FirmwareFileError::CannotOpen;
    return parseFirmwareImage(bytes.data(), bytes.size(), out);
}

} // namespace korvo
