#pragma once

#include "commands/result.h"
#include "flashing/firmware_transfer.h"
#include "flashing/handheld.h"
#include "package/package_index.h"
#include "platform/user_interface.h"

#include <string>

namespace korvo {

class BootLoader;
class CommandStation;

// What one update run works with.
struct UpdateRunParts {
    CommandStation& station;
    BootLoader& bootLoader;
    UserInterface& ui;
    HandheldState& handheld;        // what the detection recognises
    const PackageIndex& package;
    std::string DeviceName;
    bool refusesStarterSet = false; // the client edition does not flash the starter-set handheld
    bool programEachRecord = false; // the data upload programs each record's page on its own
    bool verifyData = true;         // the data upload reads every programmed page back
    bool writeAll = false;          // program every page, even one that already holds what the run writes
};

// What one update run did, for front ends that report it (the command line's
// exit status). The GUI shows only the boxes and the status line.
struct RunOutcome {
    Result packageResult = kOk;   // CheckPackageData, before anything else
    Result stationResult = kOk;   // EnterStationUpdateMode
    Result detectResult = kOk;    // DetectHandheld (kUnrecognisedDeclined: the user declined)
    Result firmwareResult = kOk;  // TransferFirmware
    Result uploadResult = kOk;    // UploadData
    bool firmwareConfirmed = false; // the restarted handheld reported the file's version
    FirmwareNotChanged firmwareNotChanged = FirmwareNotChanged::No; // why a result kOk wrote nothing
    std::string article;            // the handheld's article number, once detected
    std::string versionBefore;      // the handheld's version text at the detection ("1.0 vom: 1.2.2020")
    std::string versionAfter;       // what the restarted handheld reported, empty when it did not restart
    int pagesWritten = 0;           // flash pages programmed, firmware and data
    int pagesUnchanged = 0;         // pages left as they were: they already held what the run writes
    int pagesVerified = 0;          // programmed pages whose 512 bytes were all verified
    bool dataVerified = false;      // the data upload read its pages back
    bool lineSilent = false;        // nothing came back from LocoNet since the port was opened
    bool handheldSilent = false;    // the handheld acknowledged none of the PM01 attempts
    bool uploadRan = false;
    bool declinedByUser = false;    // a No to one of the run's questions ended it
    bool reachedEnd = false;        // "Update beendet"
    // Where the run failed: step, place and command, e.g. "TransferFirmware:
    // block 132, page 0x302000: write_to_spibuf: Timeout"; empty when none did.
    std::string failure;
    // The place alone ("block 132, page 0x302000"); empty when the failure has none.
    std::string failurePlace;
    // A stop request ended the run: a step gave kStopped, `failure` says where.
    bool stopped = false;
};

// The closing box of a run whose handheld fell silent (two requests in a row
// unanswered): the station has been switched back, nothing more was sent.
inline constexpr const char* kHandheldGonePrompt =
    "Der Handregler antwortet nicht mehr!\r\rBitte das LocoNet-Kabel des Handreglers prüfen\r"
    "und das Update noch einmal starten.";
void ShowHandheldGone(UserInterface& ui);

// The entry every run over the handheld starts with: the package's data files
// checked, the command station's update mode, the handheld detection (filling
// VersionText and ArticleText). False, with the results, the failure and the
// status `failureStatus` in place and the command station switched back, when
// the run cannot go on.
bool EnterRun(const UpdateRunParts& run, RunOutcome& outcome, std::string& VersionText, std::string& ArticleText,
              const std::string& failureStatus);

// One update run: the package's data files checked, command-station update
// mode, handheld detection, firmware transfer, data upload, command station
// back. Needs the port open.
RunOutcome RunUpdate(const UpdateRunParts& run);
// What the run tells the firmware transfer after the detection.
FirmwareTransferInput firmwareTransferInput(const UpdateRunParts& run);
// For a program that ends in the middle of a run, from inside one of the run's
// waits: lets the message in flight finish, then switches the command station
// back when this run switched it and has not switched it back yet.
void LeaveStationUpdateModeBeforeEnd(CommandStation& station);

} // namespace korvo
