#pragma once

#include <array>
#include <functional>
#include <string>

namespace korvo {

class Context;

// Answer limits of the devices.
constexpr double kRequestTimeoutSeconds = 2.0;  // boot-loader, flash and station requests
constexpr double kPm01AttemptSeconds = 1.0;     // one PM01 attempt
constexpr int kAckAccepted = 127;

// Header bytes 2..4 of the long requests.
constexpr std::array<int, 3> kHandheldHeader{0x08, 0x66, 0x33};
constexpr std::array<int, 3> kStationHeader{0x08, 0x51, 0x4B};

// Waits until `arrived` holds or more than `limitSeconds` passed. The answer is
// checked before the clock, so an answer present at the limit still counts.
// Events run on every pass. Returns true when the answer arrived.
bool awaitAnswer(Context& ctx, double limitSeconds, const std::function<bool()>& arrived);

// Shows the time-out box of a device command: its name, title "Timeout".
void showTimeoutBox(Context& ctx, const std::string& commandName);

// Places a long request to the handheld's boot loader: clears TxBuf, writes
// opcode, length, header, group codes (× 16) and the 20 data bytes, packs it
// and sets TxLen. Nothing lets events run in between.
void placeHandheldRequest(Context& ctx, const std::array<int, 5>& groupCodes, const std::array<int, 20>& data);

// The common procedure for a handheld request acknowledged with 127:
// place, preset AckCode, wait, and on time-out show the box named
// `commandName`. Returns 0 on acknowledgement, 1 on time-out.
int requestAcknowledged(Context& ctx, const std::array<int, 5>& groupCodes, const std::array<int, 20>& data,
                        const std::string& commandName);

} // namespace korvo
