#include "update/station_update_mode.h"

#include "app/context.h"
#include "flashing/wait.h"
#include "loconet/station_commands.h"

#include <string>

namespace korvo {

namespace {
// Command stations of these kinds have an update mode.
constexpr int kQualifyingStations[] = {12, 42};
constexpr double kAfterEntrySeconds = 1.0;
constexpr int kDisplayFirstValue = 10;
constexpr int kDisplaySecondValue = 50;
} // namespace

int stationVersionPrefix(long long version)
{
    const std::string digits = std::to_string(version);
    return std::stoi(digits.substr(0, 2));
}

int EnterStationUpdateMode(Context& ctx)
{
    auto& reply = ctx.reply();
    if (query_station_version(ctx) != 0)
        reply.StationVersion = 0;
    reply.StationVersion = stationVersionPrefix(reply.StationVersion);
    ctx.station.StationUpdateMode = 0;
    ctx.station.LeaveSent = false;
    bool qualifies = false;
    for (int kind : kQualifyingStations)
        qualifies = qualifies || reply.StationVersion == kind;
    if (!qualifies)
        return 0;
    ctx.ui.setStatus("Zentrale Update-Mode");
    if (const int result = enter_boot_loader(ctx); result != 0)
        return result;
    // In its update mode from here on, also for a program that ends now.
    ctx.station.StationUpdateMode = 1;
    WaitSeconds(ctx, kAfterEntrySeconds);
    send_station_blank(ctx);
    send_station_values(ctx, kDisplayFirstValue, kDisplaySecondValue);
    show_station_text(ctx, "Update " + ctx.edition.DeviceName);
    return 0;
}

} // namespace korvo
