#include "update/update_run.h"

#include "app/context.h"
#include "flashing/firmware_transfer.h"
#include "loconet/request.h"
#include "loconet/station_commands.h"
#include "update/handheld_detection.h"
#include "update/station_update_mode.h"
#include "upload/package_check.h"
#include "upload/upload_data.h"

namespace korvo {

namespace {
// A queued message is written on the next tick; a type-1 interface paces it.
constexpr double kTransmitStartSeconds = kPacedWriteLimitSeconds;
} // namespace

void LeaveStationUpdateMode(Context& ctx)
{
    // A time-out reports itself; the run ends all the same. Once is enough.
    if (ctx.station.StationUpdateMode == 1 && !ctx.station.LeaveSent) {
        ctx.station.LeaveSent = true;
        leave_boot_loader(ctx);
    }
}

void LeaveStationUpdateModeBeforeEnd(Context& ctx)
{
    if (ctx.station.StationUpdateMode != 1 || ctx.station.LeaveSent)
        return;
    // The run may have a message on its way: its echo, or the echo
    // supervision, ends it before the station's message takes the buffer.
    const auto sent = [&ctx] { return ctx.link.TxLen < 0; };
    awaitAnswer(ctx, kEchoTimeoutSeconds + kTransmitStartSeconds, sent);
    LeaveStationUpdateMode(ctx);
    // The answer to the run's request may have been taken for the station's:
    // the program ends only once the station's message is on LocoNet.
    awaitAnswer(ctx, kEchoTimeoutSeconds + kTransmitStartSeconds, sent);
}

RunOutcome RunUpdate(Context& ctx)
{
    RunOutcome outcome;
    std::string VersionText;
    std::string ArticleText;

    // A package that cannot be loaded whole must not start an update that
    // would stop half-way: it is checked before the command station is touched.
    outcome.packageResult = CheckPackageData(ctx);
    if (outcome.packageResult != 0) {
        ctx.ui.setStatus("Fehler beim Update");
        return outcome;
    }

    outcome.stationResult = EnterStationUpdateMode(ctx);
    if (outcome.stationResult == 0) {
        outcome.detectResult = DetectHandheld(ctx, VersionText, ArticleText);
        outcome.declinedByUser = outcome.detectResult == kResultUnrecognisedDeclined;
    }
    if (outcome.stationResult != 0 || outcome.detectResult != 0) {
        ctx.ui.setStatus("Fehler beim Update");
        LeaveStationUpdateMode(ctx);
        return outcome;
    }

    FirmwareTransferReport report;
    TransferFirmware(ctx, VersionText, ArticleText, outcome.firmwareResult, &report);
    outcome.firmwareConfirmed = report.confirmed;
    outcome.firmwareNotChanged = report.notChanged;
    outcome.article = ArticleText;
    outcome.declinedByUser = report.declinedByUser;
    if (outcome.firmwareResult == 0) {
        outcome.uploadRan = true;
        outcome.uploadResult = UploadData(ctx);
    }
    LeaveStationUpdateMode(ctx);
    ctx.ui.setStatus("Update beendet");
    outcome.reachedEnd = true;
    return outcome;
}

} // namespace korvo
