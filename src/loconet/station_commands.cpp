/*
 * Builds the command station's requests and sends them through ctx.link. A long request starts as
 * a StationMessage; build_station_message then moves the top bits of its data into the group
 * bytes, and station_request lays both out for sending, in that order. Entering and leaving the
 * update mode wait for an answer and return 1 when the exchange fails, while display messages are
 * only placed and followed by a pause. Leaving sends the boot-loader version that entering stored
 * in ctx.station, so entering comes first.
 */
#include "loconet/station_commands.h"

#include "app/context.h"
#include "app/windows1252.h"
#include "loconet/message_forms.h"
#include "loconet/request.h"

namespace korvo {

namespace {

// Group codes 2 and 3 select the station request.
constexpr int kEnterUpdateMode = 7;
constexpr int kBootLoaderVersion = 4;
constexpr int kLeaveUpdateMode = 0;
constexpr int kDisplay = 1;
constexpr int kDisplayBlank = 0;
constexpr int kDisplayValues = 1;
constexpr int kDisplayText = 3;
// StationData has this many bytes; show_station_text drops the characters beyond them.
constexpr int kStationTextLimit = 20;
// The station needs this long to take a display message in.
constexpr double kDisplayPauseSeconds = 0.5;

// Bit j of the result belongs to data byte first + j: when only the third byte of the group has
// its top bit set, the result is 4.
int topBits(const std::array<int, 20>& data, int first)
{
    int bits = 0;
    for (int j = 0; j < 4; ++j) {
        if (data[static_cast<std::size_t>(first + j)] & 0x80)
            bits |= 1 << j;
    }
    return bits;
}

// Entry key bytes 1..3 at data 1..3 (when wanted) and 4..11 at data 8..15.
void putEntryKey(const Context& ctx, StationMessage& message, bool withFirstThree)
{
    const auto& key = ctx.device.StationEntryKey;
    if (withFirstThree) {
        for (int i = 0; i < 3; ++i)
            message.StationData[static_cast<std::size_t>(1 + i)] = key[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < 8; ++i)
        message.StationData[static_cast<std::size_t>(8 + i)] = key[static_cast<std::size_t>(3 + i)];
}

// Station requests are acknowledged within 2 s; `timeoutBoxText` names the command.
bool exchange(Context& ctx, StationMessage& message, Awaited awaited, const std::string& timeoutBoxText)
{
    build_station_message(message);
    return ctx.link.exchange(station_request(message), awaited, kRequestTimeoutSeconds, timeoutBoxText);
}

// place returns nothing, so the 0 does not tell whether the message went out.
int sendDisplay(Context& ctx, StationMessage& message)
{
    build_station_message(message);
    ctx.link.place(station_request(message));
    ctx.link.waiter().WaitSeconds(kDisplayPauseSeconds);
    return 0;
}

} // namespace

// Run this once per message: it clears bit 7 of the data, so a second run would find no top bits
// and lose them from StationPack too. With StationCode1 at 3 and a top bit only in data 8,
// StationPack[2] is 48 + 1 = 49.
void build_station_message(StationMessage& message)
{
    auto& data = message.StationData;
    message.StationPack[0] = 0x70 + topBits(data, 0);
    message.StationPack[1] = 0x70 + topBits(data, 4);
    message.StationPack[2] = 16 * message.StationCode1 + topBits(data, 8);
    message.StationPack[3] = 16 * message.StationCode2 + topBits(data, 12);
    message.StationPack[4] = 16 * message.StationCode3 + topBits(data, 16);
    for (auto& byte : data)
        byte &= 0x7F;
}

// Needs build_station_message first, as StationPack is all 0 until then. The top bits are already
// in StationPack, so pack_long_message is not called.
OutgoingMessage station_request(const StationMessage& message)
{
    OutgoingMessage request;
    auto& tx = request.bytes;
    tx[0] = 0xED;
    tx[1] = kLongMessageLength;
    for (int i = 0; i < 3; ++i)
        tx[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>(kStationHeader[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 5; ++i) {
        tx[static_cast<std::size_t>(5 + 5 * i)] = static_cast<std::uint8_t>(message.StationPack[static_cast<std::size_t>(i)]);
        for (int j = 0; j < 4; ++j)
            tx[static_cast<std::size_t>(6 + 5 * i + j)] = static_cast<std::uint8_t>(message.StationData[static_cast<std::size_t>(4 * i + j)]);
    }
    request.lastIndex = kLongTxLen;
    return request;
}

int query_station_version(Context& ctx)
{
    OutgoingMessage request;
    const int header[] = {0xED, kShortMessageLength, 0x01, 0x51, 0x42, 0x07};
    for (int i = 0; i < 6; ++i)
        request.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(header[i]);
    // Positions 7 to 13 are still 0 here, so the top-bit byte at 6 becomes 0.
    pack_short_message(request.bytes);
    request.lastIndex = kShortTxLen;
    return ctx.link.exchange(request, Awaited::StationVersion, kRequestTimeoutSeconds, "") ? 0 : 1;
}

int enter_boot_loader(Context& ctx)
{
    StationMessage entry;
    putEntryKey(ctx, entry, true);
    entry.StationCode2 = kEnterUpdateMode;
    if (!exchange(ctx, entry, Awaited::UpdateModeEntry, "enter_boot_loader"))
        return 1;

    // Asked only once the entry exchange has succeeded, so a 1 returned from here on does not mean
    // that the update mode is off.
    StationMessage version;
    putEntryKey(ctx, version, false);
    version.StationCode2 = kBootLoaderVersion;
    if (!exchange(ctx, version, Awaited::AnyAcknowledgement, "boot_loader_version"))
        return 1;
    ctx.station.BootLoaderVersion = ctx.link.acknowledgement();
    return 0;
}

int leave_boot_loader(Context& ctx)
{
    StationMessage leave;
    leave.StationData[0] = ctx.station.BootLoaderVersion;
    putEntryKey(ctx, leave, true);
    leave.StationCode2 = kLeaveUpdateMode;
    // The box names this command, not the entry command.
    return exchange(ctx, leave, Awaited::Acceptance, "leave_boot_loader") ? 0 : 1;
}

int send_station_blank(Context& ctx)
{
    StationMessage message;
    message.StationCode2 = kDisplay;
    message.StationCode3 = kDisplayBlank;
    return sendDisplay(ctx, message);
}

int send_station_values(Context& ctx, int first, int second)
{
    StationMessage message;
    // Low byte first: 1000 (0x03E8) gives 0xE8 and 0x03, and the top bit of 0xE8 travels as bit 0
    // of StationPack[0].
    message.StationData[0] = first & 0xFF;
    message.StationData[1] = (first & 0xFF00) / 256;
    message.StationData[2] = second & 0xFF;
    message.StationData[3] = second & 0xFF;
    message.StationCode2 = kDisplay;
    message.StationCode3 = kDisplayValues;
    return sendDisplay(ctx, message);
}

int show_station_text(Context& ctx, const std::string& text)
{
    StationMessage message;
    const auto codes = toWindows1252(text);
    // A shorter text leaves the remaining data bytes 0, and codes above 0x7F keep their top bit by
    // way of StationPack.
    for (std::size_t i = 0; i < codes.size() && i < kStationTextLimit; ++i)
        message.StationData[i] = codes[i];
    message.StationCode2 = kDisplay;
    message.StationCode3 = kDisplayText;
    return sendDisplay(ctx, message);
}

} // namespace korvo
