#pragma once

#include <string>

namespace korvo {

class Context;

constexpr int kFirmwareBlocks = 497;
constexpr int kLastFirmwareBlock = 496;
constexpr int kLastFirmwarePage = 0x307C00;   // page 62, holds only block 496
constexpr int kConfigurationRecord = 0x3F0000;
constexpr int kConfigurationRecordBytes = 128;
// The restarted handheld announces itself with a loco request; after this
// long without one the user is asked whether to wait on.
constexpr double kRestartAnnounceSeconds = 70.0;
constexpr int kPageAttemptsBeforeGivingUp = 4; // the fifth failed verification gives up

// Results of the transfer besides 0 and a failing command's result.
constexpr int kResultDeclined = 99;
constexpr int kResultBadFirmwareFile = 11;
constexpr int kResultWrongVersion = 2;

// Why a transfer that ended with result 0 left the firmware as it was.
enum class FirmwareNotChanged {
    No,                 // it was written (or the transfer failed)
    NotRecognised,      // the handheld was not recognised: no firmware file fits it
    NoFileForHandheld,  // the package has no firmware for this handheld
    OtherArticle,       // the handheld (40251, 40252) does not take its firmware this way
};

// How the transfer ended, beyond its result: for the run's report.
struct FirmwareTransferReport {
    bool confirmed = false;       // "Firmware ok!"
    bool declinedByUser = false;  // No to the up-to-date or the load question
    FirmwareNotChanged notChanged = FirmwareNotChanged::No;
};

// Writes the firmware file that fits the detected handheld into its flash,
// page by page with read-back, restarts it and confirms its new version.
// `result` arrives as 0 and leaves as 0 (go on with the data upload) or the
// reason to stop.
void TransferFirmware(Context& ctx, const std::string& VersionText, const std::string& ArticleText, int& result,
                      FirmwareTransferReport* report = nullptr);

// The waiting picture shown while the handheld restarts, for k = 0..7.
const char* waitingPicture(int k);

} // namespace korvo
