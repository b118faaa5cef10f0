#pragma once

#include "loconet/link.h"

#include <array>
#include <string>

namespace korvo {

class Context;

// A command-station message in the making: 20 data bytes and the group codes
// 3..5 (codes 1 and 2 are always 7).
struct StationMessage {
    std::array<int, 20> StationData{};
    int StationCode1 = 3;
    int StationCode2 = 0;
    int StationCode3 = 0;
    std::array<int, 5> StationPack{};
};

// Computes StationPack from the top bits and clears bit 7 of StationData.
void build_station_message(StationMessage& message);
// The request that carries the message: positions 0..29, checksum to come.
OutgoingMessage station_request(const StationMessage& message);

// 0 = answer arrived (StationVersion holds the number), 1 = none within 2 s; no box.
int query_station_version(Context& ctx);
// Switches the update mode on, then asks the boot-loader version. 0 or 1 (after its box).
int enter_boot_loader(Context& ctx);
// Switches the update mode off. 0 or 1 (after its box).
int leave_boot_loader(Context& ctx);
// Display messages: placed, then a 0.5 s pause; always 0.
int send_station_blank(Context& ctx);
int send_station_values(Context& ctx, int first, int second);
int show_station_text(Context& ctx, const std::string& text);

} // namespace korvo
