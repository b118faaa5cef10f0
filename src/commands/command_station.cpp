#include "commands/command_station.h"

#include "text/failure_texts.h"
#include "text/windows1252.h"
#include "loconet/message_forms.h"
#include "loconet/request.h"

#include <algorithm>
#include <memory>

namespace korvo {

namespace {

constexpr int kStationTextLimit = 20;
// The station needs this long to take a display message in.
constexpr double kDisplayPauseSeconds = 0.5;

// Gives -1 for an answer too short to hold a code, which can't be mistaken for a byte value.
int ackCode(const Bytes& answer) { return answer.size() > 2 ? answer[2] : -1; }

// Collects bit 7 of four consecutive data bytes, the byte at `first` giving bit 0. With bytes
// 0x80, 0x10, 0xFF, 0x00 the result is 1 + 4 = 5. `first` may be at most 16, as there are 20 data
// bytes.
int topBits(const DataBytes& data, int first)
{
    int bits = 0;
    for (int j = 0; j < 4; ++j) {
        if (data[static_cast<std::size_t>(first + j)] & 0x80)
            bits |= 1 << j;
    }
    return bits;
}

} // namespace

// Call this once per filling of StationData: a second call would find bit 7 already cleared and
// overwrite StationPack with codes that have lost the top bits.
void build_station_message(StationMessage& message)
{
    auto& data = message.StationData;
    message.StationPack[0] = 0x70 + topBits(data, 0);
    message.StationPack[1] = 0x70 + topBits(data, 4);
    // The group code sits in the upper four bits and the top bits in the lower four: code 3 with
    // top bits 5 gives 0x35.
    message.StationPack[2] = 16 * message.StationCode1 + topBits(data, 8);
    message.StationPack[3] = 16 * message.StationCode2 + topBits(data, 12);
    message.StationPack[4] = 16 * message.StationCode3 + topBits(data, 16);
    // Must come after all five codes are computed, since this removes the bits they are made from.
    for (auto& byte : data)
        byte &= 0x7F;
}

// Expects a message already passed through build_station_message().
OutgoingMessage station_request(const StationMessage& message)
{
    OutgoingMessage request = longRequest(kStationHeader);
    auto& tx = request.bytes;
    // Five groups of one code and four data bytes: codes land at 5, 10, 15, 20 and 25, and data
    // byte 8 (i = 2, j = 0) lands at position 16.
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
    // The key index runs on from 3 even when the first three bytes are left out, so data 8..15 are
    // the same in both forms.
    for (int i = 0; i < 8; ++i)
        message.StationData[static_cast<std::size_t>(8 + i)] = entryKey_[static_cast<std::size_t>(3 + i)];
}

// Station requests are acknowledged within 2 s; `command` names the command
// in the time-out box. Fills the station's answer into `answer`. Each may
// reach the station twice: the entry and the version step only switch on or
// ask what is on already, and a second leave finds the station out of its
// update mode.
bool CommandStation::exchange(StationMessage& message, Request request, const char* command, Bytes* answer)
{
    build_station_message(message);
    request.message = station_request(message);
    request.message.kind = command;
    request.answer = AnswerKind::Acknowledgement;
    request.limitSeconds = kRequestTimeoutSeconds;
    const Exchanged exchanged = link_.exchange(request, stationTimeoutPrompt(command));
    lastRefused_ = link_.lastRequestRefused();
    if (exchanged) {
        if (answer)
            *answer = exchanged.answer;
        return true;
    }
    failures_.commandFailed(command, failureText());
    return false;
}

// The station confirms its update mode with a message that repeats the entry key.
bool CommandStation::isEntryConfirmation(const Bytes& m) const
{
    // The highest position compared is 25, so a shorter message must be turned away before
    // indexing.
    if (m.size() < 26)
        return false;
    const auto& key = entryKey_;
    // Pairs of message position and expected value, laid out as station_request() places them:
    // key[0] is data byte 1 and so stands at 7, key[3] is data byte 8 and stands at 16. Position 6
    // is not compared. The 0x70 and 0x30 entries are group codes with no top bits set.
    const int expected[][2] = {{0, kOpcodePeerTransfer}, {1, kLongMessageLength}, {2, kStationConfirmHeader[0]},
                               {3, kStationConfirmHeader[1]}, {4, kStationConfirmHeader[2]}, {5, 0x70},
                               {7, key[0]}, {8, key[1]}, {9, key[2]}, {10, 0x70}, {11, 0}, {12, 0},
                               {13, 0}, {14, 0}, {15, 0x30}, {16, key[3]}, {17, key[4]}, {18, key[5]},
                               {19, key[6]}, {20, 0x70}, {21, key[7]}, {22, key[8]}, {23, key[9]},
                               {24, key[10]}, {25, 0}};
    for (const auto& [position, value] : expected) {
        if (m[static_cast<std::size_t>(position)] != value)
            return false;
    }
    return true;
}

// Valid only until the next exchange, which overwrites lastRefused_.
Result CommandStation::failedResult() const { return lastRefused_ ? kStopped : kFailed; }

std::string CommandStation::failureText() const
{
    // A refusal is tested first, since a request that was not sent says nothing about the line.
    if (lastRefused_)
        return resultText(kStopped);
    return link_.lineSilent() ? "no echo since the port was opened" : "Timeout";
}

// kOk means only that the message was placed; nothing here learns whether the station showed it.
// lastRefused_ and the failure report stay untouched.
Result CommandStation::sendDisplay(StationMessage& message, const char* command)
{
    build_station_message(message);
    OutgoingMessage request = station_request(message);
    request.kind = command;
    link_.place(request);
    link_.waiter().WaitSeconds(kDisplayPauseSeconds);
    return kOk;
}

Result CommandStation::query_station_version(long long& version)
{
    Request request;
    const int header[] = {kOpcodeRequest,           kShortMessageLength,      kStationVersionHeader[0],
                          kStationVersionHeader[1], kStationVersionHeader[2], kStationVersionQuery};
    for (int i = 0; i < 6; ++i)
        request.message.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(header[i]);
    pack_short_message(request.message.bytes);
    request.message.lastIndex = kShortTxLen;
    request.message.kind = "query_station_version";
    request.answer = AnswerKind::StationVersion;
    request.limitSeconds = kRequestTimeoutSeconds;
    // Works on a zero-filled copy, because unpacking changes the bytes and the answer may be
    // shorter than a slot. Messages with another code at position 5 don't complete the request.
    request.completes = [](const Bytes& answer) {
        RxSlot m{};
        std::copy_n(answer.begin(), std::min(answer.size(), m.size()), m.begin());
        unpack_short_message(m);
        return m[5] == kStationVersionAnswer;
    };
    // The empty box text keeps a time-out silent for the user; the failure is still reported
    // below.
    const Exchanged exchanged = link_.exchange(request, "");
    lastRefused_ = link_.lastRequestRefused();
    if (!exchanged) {
        failures_.commandFailed("query_station_version", failureText());
        return failedResult();
    }
    RxSlot m{};
    std::copy_n(exchanged.answer.begin(), std::min(exchanged.answer.size(), m.size()), m.begin());
    unpack_short_message(m);
    version = 0;
    // Each byte holds two decimal digits, high nibble first, so 0x12 followed by 0x34 gives 1234.
    // Five bytes make a number of up to ten digits.
    for (std::size_t i = 7; i <= 11; ++i)
        version = version * 100 + ((m[i] >> 4) & 0x0F) * 10 + (m[i] & 0x0F);
    return kOk;
}

Result CommandStation::enter_boot_loader()
{
    StationMessage entry;
    putEntryKey(entry, true);
    entry.StationCode2 = kStationEnterUpdateMode;
    // Acknowledgement 1, or 127 together with the confirmation, in either order.
    auto seen = std::make_shared<std::pair<bool, bool>>(false, false);  // 127, confirmation
    Request request;
    request.completes = [seen](const Bytes& answer) {
        if (ackCode(answer) == kAckUpdateModeOn)
            return true;
        seen->first = seen->first || ackCode(answer) == kAckAccepted;
        return seen->first && seen->second;
    };
    request.isAnswer = [](const Bytes& answer) {
        return ackCode(answer) == kAckUpdateModeOn || ackCode(answer) == kAckAccepted;
    };
    request.otherMessage = [this, seen](const Bytes& message) {
        seen->second = seen->second || isEntryConfirmation(message);
        return seen->first && seen->second;
    };
    if (!exchange(entry, request, "enter_boot_loader"))
        return failedResult();

    StationMessage version;
    putEntryKey(version, false);
    version.StationCode2 = kStationBootLoaderVersion;
    // The station is in its update mode now: a stop lets the entry end, so
    // that the run knows the version it switches the station back with.
    const LocoNetLink::ClosingRequests entryEnds(link_);
    Bytes answer;
    if (!exchange(version, Request{}, "boot_loader_version", &answer))
        return kFailed;
    BootLoaderVersion = ackCode(answer);
    return kOk;
}

Result CommandStation::enterUpdateMode()
{
    const Result result = enter_boot_loader();
    // In its update mode from here on, also for a program that ends now.
    if (result == kOk)
        inUpdateMode_ = true;
    return result;
}

Result CommandStation::leaveUpdateMode()
{
    if (!inUpdateMode_)
        return kOk;
    // Cleared first: a program that ends from inside this leave sends none.
    inUpdateMode_ = false;
    return leave_boot_loader();
}

Result CommandStation::leave_boot_loader()
{
    StationMessage leave;
    leave.StationData[0] = BootLoaderVersion;
    putEntryKey(leave, true);
    leave.StationCode2 = kStationLeaveUpdateMode;
    // Switching the station back is what a stop must still do.
    const LocoNetLink::ClosingRequests evenAfterAStop(link_);
    Request request;
    request.completes = [](const Bytes& answer) { return ackCode(answer) == kAckAccepted; };
    request.isAnswer = request.completes;
    // The box names this command, not the entry command.
    return exchange(leave, request, "leave_boot_loader") ? kOk : failedResult();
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
    // The first value goes low byte first: 0x1234 puts 0x34 into data 0 and 0x12 into data 1.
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
    // Text beyond 20 characters is cut off, as the message has no more data bytes; after a shorter
    // text the rest stay zero. Codes above 0x7F survive because their top bit moves into
    // StationPack.
    for (std::size_t i = 0; i < codes.size() && i < kStationTextLimit; ++i)
        message.StationData[i] = codes[i];
    message.StationCode2 = kStationDisplay;
    message.StationCode3 = kStationDisplayText;
    return sendDisplay(message, "show_station_text");
}

} // namespace korvo
