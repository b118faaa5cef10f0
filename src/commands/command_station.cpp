#include "commands/command_station.h"

#include "text/windows1252.h"
#include "loconet/message_forms.h"
#include "loconet/request.h"

namespace korvo {

namespace {

constexpr int kStationTextLimit = 20;
// The station needs this long to take a display message in.
constexpr double kDisplayPauseSeconds = 0.5;

int topBits(const std::array<int, 20>& data, int first)
{
    int bits = 0;
    for (int j = 0; j < 4; ++j) {
        if (data[static_cast<std::size_t>(first + j)] & 0x80)
            bits |= 1 << j;
    }
    return bits;
}

} // namespace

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

OutgoingMessage station_request(const StationMessage& message)
{
    OutgoingMessage request = longRequest(kStationHeader);
    auto& tx = request.bytes;
    for (int i = 0; i < 5; ++i) {
        tx[static_cast<std::size_t>(5 + 5 * i)] = static_cast<std::uint8_t>(message.StationPack[static_cast<std::size_t>(i)]);
        for (int j = 0; j < 4; ++j)
            tx[static_cast<std::size_t>(6 + 5 * i + j)] = static_cast<std::uint8_t>(message.StationData[static_cast<std::size_t>(4 * i + j)]);
    }
    return request;
}

// Entry key bytes 1..3 at data 1..3 (when wanted) and 4..11 at data 8..15.
void CommandStation::putEntryKey(StationMessage& message, bool withFirstThree) const
{
    if (withFirstThree) {
        for (int i = 0; i < 3; ++i)
            message.StationData[static_cast<std::size_t>(1 + i)] = entryKey_[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < 8; ++i)
        message.StationData[static_cast<std::size_t>(8 + i)] = entryKey_[static_cast<std::size_t>(3 + i)];
}

// Station requests are acknowledged within 2 s; `command` names the command
// in the time-out box.
bool CommandStation::exchange(StationMessage& message, Awaited awaited, const char* command)
{
    build_station_message(message);
    OutgoingMessage request = station_request(message);
    request.kind = command;
    if (link_.exchange(request, awaited, kRequestTimeoutSeconds, command))
        return true;
    failures_.commandFailed(command, failureText());
    return false;
}

Result CommandStation::failedResult() const { return link_.lastRequestRefused() ? kStopped : kFailed; }

std::string CommandStation::failureText() const
{
    if (link_.lastRequestRefused())
        return resultText(kStopped);
    return link_.lineSilent() ? "no echo since the port was opened" : "Timeout";
}

Result CommandStation::sendDisplay(StationMessage& message, const char* command)
{
    build_station_message(message);
    OutgoingMessage request = station_request(message);
    request.kind = command;
    link_.place(request);
    link_.waiter().WaitSeconds(kDisplayPauseSeconds);
    return kOk;
}

Result CommandStation::query_station_version()
{
    OutgoingMessage request;
    const int header[] = {kOpcodeRequest,           kShortMessageLength,      kStationVersionHeader[0],
                          kStationVersionHeader[1], kStationVersionHeader[2], kStationVersionQuery};
    for (int i = 0; i < 6; ++i)
        request.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(header[i]);
    pack_short_message(request.bytes);
    request.lastIndex = kShortTxLen;
    request.kind = "query_station_version";
    if (link_.exchange(request, Awaited::StationVersion, kRequestTimeoutSeconds, ""))
        return kOk;
    failures_.commandFailed("query_station_version", failureText());
    return failedResult();
}

Result CommandStation::enter_boot_loader()
{
    StationMessage entry;
    putEntryKey(entry, true);
    entry.StationCode2 = kStationEnterUpdateMode;
    if (!exchange(entry, Awaited::UpdateModeEntry, "enter_boot_loader"))
        return failedResult();

    StationMessage version;
    putEntryKey(version, false);
    version.StationCode2 = kStationBootLoaderVersion;
    // The station is in its update mode now: a stop lets the entry end, so
    // that the run knows the version it switches the station back with.
    const LocoNetLink::ClosingRequests entryEnds(link_);
    if (!exchange(version, Awaited::AnyAcknowledgement, "boot_loader_version"))
        return kFailed;
    BootLoaderVersion = link_.acknowledgement();
    return kOk;
}

Result CommandStation::leave_boot_loader()
{
    StationMessage leave;
    leave.StationData[0] = BootLoaderVersion;
    putEntryKey(leave, true);
    leave.StationCode2 = kStationLeaveUpdateMode;
    // Switching the station back is what a stop must still do.
    const LocoNetLink::ClosingRequests evenAfterAStop(link_);
    // The box names this command, not the entry command.
    return exchange(leave, Awaited::Acceptance, "leave_boot_loader") ? kOk : failedResult();
}

Result CommandStation::send_station_blank()
{
    StationMessage message;
    message.StationCode2 = kStationDisplay;
    message.StationCode3 = kStationDisplayBlank;
    return sendDisplay(message, "send_station_blank");
}

Result CommandStation::send_station_values(int first, int second)
{
    StationMessage message;
    message.StationData[0] = first & 0xFF;
    message.StationData[1] = (first & 0xFF00) / 256;
    message.StationData[2] = second & 0xFF;
    message.StationData[3] = second & 0xFF;
    message.StationCode2 = kStationDisplay;
    message.StationCode3 = kStationDisplayValues;
    return sendDisplay(message, "send_station_values");
}

Result CommandStation::show_station_text(const std::string& text)
{
    StationMessage message;
    const auto codes = toWindows1252(text);
    for (std::size_t i = 0; i < codes.size() && i < kStationTextLimit; ++i)
        message.StationData[i] = codes[i];
    message.StationCode2 = kStationDisplay;
    message.StationCode3 = kStationDisplayText;
    return sendDisplay(message, "show_station_text");
}

} // namespace korvo
