#pragma once

#include "text/bounded_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo {

class UserInterface;

// Layout of a firmware file: a 41-byte header line, major, minor, day, month,
// year, then 497 records of a big-endian block number and 64 image bytes.
// Bytes after the last record are not read.
inline constexpr char kFirmwareHeaderLine[] = "Tarvenholm 40250 Update File Version 1.00";
constexpr std::size_t kFirmwareHeaderLineBytes = sizeof kFirmwareHeaderLine - 1;
constexpr std::size_t kFirmwareHeaderBytes = kFirmwareHeaderLineBytes + 5;
constexpr std::size_t kFirmwareBlockCount = 497;
constexpr std::size_t kFirmwareBlockBytes = 64;
constexpr std::size_t kFirmwareRecordBytes = 2 + kFirmwareBlockBytes;
constexpr std::size_t kFirmwareImageBytes = kFirmwareBlockCount * kFirmwareBlockBytes;
constexpr std::size_t kFirmwareFileBytes = kFirmwareHeaderBytes + kFirmwareBlockCount * kFirmwareRecordBytes;
static_assert(kFirmwareHeaderLineBytes == 41 && kFirmwareImageBytes == 31808 && kFirmwareFileBytes == 32848);

// "major.minor" and "day.month.year", plain decimal without leading zeros.
std::string firmwareVersionText(int major, int minor);
std::string firmwareDateText(int day, int month, int year);

enum class FirmwareHeaderCheck { Ok, WrongFormat };

// Checks the first bytes of a firmware file held in memory: WrongFormat when
// the header line differs or the five version and date bytes are missing.
// The texts are set on Ok and cleared otherwise.
FirmwareHeaderCheck parseFirmwareHeader(const std::uint8_t* data, std::size_t size, std::string& versionText,
                                        std::string& dateText);

// Checks the header of the firmware file at `path` when a package is loaded.
// Returns 0 and sets both texts when it is right. Otherwise shows
// "Updatefile nicht vorhanden!" (file missing or unreadable, also a folder)
// or "Falsches Fileformat!" (header line wrong, file too short), clears both
// texts and returns 1. Never creates the file.
int ReadFirmwareHeader(UserInterface& ui, const std::string& path, std::string& versionText, std::string& dateText);

// A whole firmware file as the transfer writes it.
struct FirmwareImage {
    std::string versionText; // "major.minor"
    std::string dateText;    // "day.month.year"
    // Block n is image bytes n*64 .. n*64+63. After a BadRecordOrder or
    // TooShort result it holds only the complete, in-order records before the
    // fault, so blocks.size() is the number of the first record that failed.
    std::vector<std::array<std::uint8_t, kFirmwareBlockBytes>> blocks;
};

enum class FirmwareFileError {
    None,
    CannotOpen,     // missing, unreadable, a folder
    TooShort,       // fewer than kFirmwareFileBytes bytes
    BadRecordOrder, // a record carries another block number than its place in the file
};

// Reads and checks a firmware file for the transfer: its length and that
// record n carries block number n for all 497 records. The header line is not
// compared here; that check belongs to the package load (ReadFirmwareHeader).
FirmwareFileError ReadFirmwareImage(const std::string& path, FirmwareImage& out);
// The same on bytes in memory.
FirmwareFileError parseFirmwareImage(const std::uint8_t* data, std::size_t size, FirmwareImage& out);

} // namespace korvo
