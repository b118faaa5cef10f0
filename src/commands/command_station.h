#pragma once

#include "commands/result.h"
#include "loconet/link.h"

#include <array>
#include <cstdint>
#include <string>

namespace korvo {

// A command-station message in the making: 20 data bytes and the group codes
// 3..5 (codes 1 and 2 are always 7).
struct StationMessage {
    DataBytes StationData{};
    int StationCode1 = kStationRequestGroup;
    int StationCode2 = 0;
    int StationCode3 = 0;
    GroupCodes StationPack{};
};

// Computes StationPack from the top bits and clears bit 7 of StationData.
void build_station_message(StationMessage& message);
// The request that carries the message: positions 0..29, checksum to come.
OutgoingMessage station_request(const StationMessage& message);

// The command station over the LocoNet link: its version, its update mode and
// its display. It keeps what the update run needs to switch it back.
class CommandStation {
public:
    // `entryKey` is what the station expects in the messages that switch its
    // update mode; it is read when such a message is sent.
    CommandStation(LocoNetLink& link, const std::array<std::uint8_t, 11>& entryKey) : link_(link), entryKey_(entryKey) {}

    // kOk = answer arrived (`version` holds its number), kFailed = none within 2 s; no box.
    Result query_station_version(long long& version);
    // Display messages: placed, then a 0.5 s pause; always kOk.
    Result send_station_blank();
    Result send_station_values(int first, int second);
    Result show_station_text(const std::string& text);

    Waiter& waiter() { return link_.waiter(); }
    // Where a failing command is reported.
    CommandFailures& failures() { return failures_; }
    // Waits until no message is on its way on the link (written and not yet
    // echoed, or placed behind one), at most `limitSeconds`.
    void awaitLinkIdle(double limitSeconds)
    {
        link_.waiter().waitFor(limitSeconds, [this] { return !link_.transmitting(); });
    }

    // What the entry answered; sent back when leaving the update mode.
    int BootLoaderVersion = 0;
    // The station's kind (first two digits of its version) once the run asked; 0 = no answer.
    long long StationVersion = -1;

    // The station's update mode is entered and left only through these, so
    // that whatever ends a run or the program switches back exactly what was
    // switched on.
    // enter_boot_loader, remembering a switch that worked: the run's end,
    // or the program's, switches the station back with leaveUpdateMode().
    // 0 or 1 (after its box); kStopped when a stop came before the entry.
    Result enterUpdateMode();
    // Switches the update mode off once, and only when enterUpdateMode()
    // switched it on (kOk when there was nothing to switch back), also
    // after a stop. A time-out reports itself (kFailed) and the station
    // counts as back all the same.
    Result leaveUpdateMode();
    // The station is in the update mode that this program switched on.
    bool inUpdateMode() const { return inUpdateMode_; }

private:
    // Switches the update mode on, then asks the boot-loader version.
    Result enter_boot_loader();
    // Switches the update mode off.
    Result leave_boot_loader();
    bool exchange(StationMessage& message, Request request, const char* command, Bytes* answer = nullptr);
    bool isEntryConfirmation(const Bytes& message) const;
    Result sendDisplay(StationMessage& message, const char* command);
    // kStopped when a stop refused the last request, kFailed otherwise.
    Result failedResult() const;
    // How the last request failed, for the failure report.
    std::string failureText() const;
    void putEntryKey(StationMessage& message, bool withFirstThree) const;

    LocoNetLink& link_;
    const std::array<std::uint8_t, 11>& entryKey_;
    CommandFailures failures_;
    bool lastRefused_ = false;
    bool inUpdateMode_ = false;
};

} // namespace korvo
