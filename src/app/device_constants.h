#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvo {

// Values fixed by the devices themselves. They are settings with a default so
// that a support person can adjust them without a new build: an optional
// "KorvoUpd.ini" (edition's settings name with ".ini") beside the settings file,
//
//   [Device]
//   LnModeConfirm=4C4E
//   StationEntryKey=4B,4F,52,56,4F,32,55,50,44,41,54
//   RestartConfirmation=52,53,54
//   ProgramEachRecord=0
//   RequestRetries=2
//   VerifyData=1
//   WriteAll=0
//
// Key bytes are hexadecimal 7-bit values.
struct DeviceConstants {
    std::string LnModeConfirm = "4C4E";
    std::array<std::uint8_t, 11> StationEntryKey{0x4B, 0x4F, 0x52, 0x56, 0x4F, 0x32, 0x55, 0x50, 0x44, 0x41, 0x54};
    std::array<std::uint8_t, 3> RestartConfirmation{0x52, 0x53, 0x54};
    // Texts and characters that share a flash page are collected in the flash
    // chip's buffer and the page is programmed once; 1 programs the page after
    // every single record instead.
    bool ProgramEachRecord = false;
    // How often a request whose answer has not come within its limit is sent
    // again before it fails with its box (0 to kMaxRequestRetries).
    int RequestRetries = 2;
    // Every data page programmed is read back and compared with what was
    // written into it; 0 writes the data blind (the firmware is always read back).
    bool VerifyData = true;
    // A page that already holds what the update writes is left as it is
    // (the flash chip compares it); 1 programs every page all the same. The
    // pages are verified either way.
    bool WriteAll = false;
};

// More retries would only keep a user waiting for a device that is gone.
constexpr int kMaxRequestRetries = 10;

// The file holds three short values; it is read up to this bound.
constexpr std::size_t kMaxDeviceConstantsFileBytes = 1024 * 1024;

// Reads the [Device] section of the given file over the defaults. A missing
// file (or one that is no ordinary file), an unknown key, a malformed value or
// a line longer than kMaxTextLineBytes keeps the default of that value.
DeviceConstants ReadDeviceConstants(const std::string& path);

// The device-constants file that belongs to a settings file path.
std::string deviceConstantsPathFor(const std::string& settingsPath);

} // namespace korvo
