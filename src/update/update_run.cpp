#include "update/update_run.h"

#include "commands/command_station.h"
#include "flashing/firmware_transfer.h"
#include "update/handheld_detection.h"
#include "update/station_update_mode.h"
#include "upload/upload_data.h"

namespace korvo {

void LeaveStationUpdateMode(CommandStation& station)
{
    // A time-out reports itself; the run ends all the same.
    if (station.StationUpdateMode == 1)
        station.leave_boot_loader();
}

FirmwareTransferInput firmwareTransferInput(const UpdateRunParts& run)
{
    return FirmwareTransferInput{run.handheld, run.package.FunkFile, run.package.ZentraleFile, run.DeviceName,
                                 run.refusesStarterSet};
}

RunOutcome RunUpdate(const UpdateRunParts& run)
{
    RunOutcome outcome;
    std::string VersionText;
    std::string ArticleText;

    outcome.stationResult = EnterStationUpdateMode(run.station, run.ui, run.DeviceName);
    if (outcome.stationResult == 0) {
        outcome.detectResult = DetectHandheld(run.bootLoader, run.ui, run.handheld, VersionText, ArticleText);
        outcome.declinedByUser = outcome.detectResult == kResultUnrecognisedDeclined;
    }
    if (outcome.stationResult != 0 || outcome.detectResult != 0) {
        run.ui.setStatus("Fehler beim Update");
        LeaveStationUpdateMode(run.station);
        return outcome;
    }

    FirmwareTransferReport report;
    TransferFirmware(run.bootLoader, run.ui, firmwareTransferInput(run), VersionText, ArticleText, outcome.firmwareResult, &report);
    outcome.firmwareConfirmed = report.confirmed;
    outcome.declinedByUser = report.declinedByUser;
    if (outcome.firmwareResult == 0) {
        outcome.uploadRan = true;
        outcome.uploadResult = UploadData(run.bootLoader, run.ui, run.package);
    }
    LeaveStationUpdateMode(run.station);
    run.ui.setStatus("Update beendet");
    outcome.reachedEnd = true;
    return outcome;
}

} // namespace korvo
