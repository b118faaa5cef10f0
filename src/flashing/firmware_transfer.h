#pragma once

#include "commands/flash_map.h"
#include "commands/result.h"
#include "flashing/handheld.h"
#include "platform/user_interface.h"

#include <string>

namespace korvo {

class BootLoader;

// The restarted handheld announces itself with a loco request; after this
// long without one the user is asked whether to wait on.
constexpr double kRestartAnnounceSeconds = 70.0;
constexpr int kPageAttemptsBeforeGivingUp = 4; // the fifth failed verification gives up


// Why a transfer that ended with kOk left the firmware as it was.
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
    std::string versionAfter;     // what the restarted handheld reported ("1.2"), empty before
};

// What the transfer is told about the run: the detected handheld, the
// package's firmware files and what the edition decides.
struct FirmwareTransferInput {
    HandheldState handheld;
    std::string FunkFile;            // for the radio or LocoNet handheld
    std::string ZentraleFile;        // for the starter-set handheld
    std::string DeviceName;
    bool refusesStarterSet = false;  // the client edition
    bool writeAll = false;           // program every page, even one that already holds its blocks
};

// Writes the firmware file that fits the detected handheld into its flash,
// page by page with read-back, restarts it and confirms its new version.
// `result` arrives as 0 and leaves as 0 (go on with the data upload) or the
// reason to stop.
void TransferFirmware(BootLoader& loader, UserInterface& ui, const FirmwareTransferInput& input,
                      const std::string& VersionText, const std::string& ArticleText, Result& result,
                      FirmwareTransferReport* report = nullptr);

// Reads the loco address the handheld announces itself with after a restart
// from its configuration record, until two reads agree.
Result ReadStoredLocoAddress(BootLoader& loader, int& address);

// Waits for the loco request with `expectedAddress` that a restarted
// handheld announces itself with, showing the waiting pictures; requests for
// other locos (other throttles) do not end it. After kRestartAnnounceSeconds
// without it: when only other locos were announced, the wrong-loco box naming
// them and kFailed; otherwise the user is asked whether to wait on. kOk once
// it came, kDeclined when the user stopped waiting, kStopped after a stop.
Result AwaitHandheldAnnouncement(BootLoader& loader, UserInterface& ui, const std::string& deviceName,
                                 int expectedAddress);

// The waiting picture shown while the handheld restarts, for k = 0..7.
const char* waitingPicture(int k);

} // namespace korvo
