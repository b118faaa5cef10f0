#include "update/station_update_mode.h"

#include "commands/command_station.h"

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
    // A version of one digit works too, since substr takes what is there: 7 gives 7.
    const std::string digits = std::to_string(version);
    return std::stoi(digits.substr(0, 2));
}

Result EnterStationUpdateMode(CommandStation& station, UserInterface& ui, const std::string& deviceName)
{
    long long version = 0;
    station.StationVersion = station.query_station_version(version) == kOk ? stationVersionPrefix(version) : 0;
    bool qualifies = false;
    for (int kind : kQualifyingStations)
        qualifies = qualifies || station.StationVersion == kind;
    if (!qualifies)
        return kOk;
    ui.reportProgress({RunPhase::StationUpdateMode});
    ui.setStatus("Zentrale Update-Mode");
    if (const Result result = station.enterUpdateMode(); result != kOk)
        return result;
    station.waiter().WaitSeconds(kAfterEntrySeconds);
    station.send_station_blank();
    station.send_station_values(kDisplayFirstValue, kDisplaySecondValue);
    station.show_station_text("Update " + deviceName);
    return kOk;
}

} // namespace korvo
