#pragma once

#include "flashing/firmware_transfer.h"

#include <string>

namespace korvo {

class Context;

// What one update run did, for front ends that report it (the command line's
// exit status). The GUI shows only the boxes and the status line.
struct RunOutcome {
    int packageResult = 0;     // CheckPackageData, before anything else
    int stationResult = 0;     // EnterStationUpdateMode
    int detectResult = 0;      // DetectHandheld (10 = user declined an unrecognised handheld)
    int firmwareResult = 0;    // TransferFirmware
    int uploadResult = 0;      // UploadData
    bool firmwareConfirmed = false; // the restarted handheld reported the file's version
    FirmwareNotChanged firmwareNotChanged = FirmwareNotChanged::No; // why a result 0 wrote nothing
    std::string article;            // the handheld's article number, once detected
    bool uploadRan = false;
    bool declinedByUser = false;    // a No to one of the run's questions ended it
    bool reachedEnd = false;        // "Update beendet"
};

// One update run: the package's data files checked, command-station update
// mode, handheld detection, firmware transfer, data upload, command station
// back. Needs the port open.
RunOutcome RunUpdate(Context& ctx);
// Switches the command station back when this run switched it.
void LeaveStationUpdateMode(Context& ctx);
// For a program that ends in the middle of a run, from inside one of the run's
// waits: lets the message in flight finish, then switches the command station
// back when this run switched it and has not switched it back yet.
void LeaveStationUpdateModeBeforeEnd(Context& ctx);

} // namespace korvo
