#pragma once

#include "commands/result.h"
#include "loconet/link.h"
#include "platform/user_interface.h"

#include <array>
#include <cstdint>

namespace korvo {

// Number of PM01 attempts after the first (the counter runs 0..20).
constexpr int kPm01LastAttempt = 20;

// The handheld's boot loader over the LocoNet link: its acknowledgement
// request (PM01), the restart, the version request and the five commands
// through which its serial flash is read and written via the SPI buffer inside
// the handheld. The flash commands return 0 when the handheld answered, 1
// after a time-out (its box has been shown).
class BootLoader {
public:
    // `restartConfirmation` is what the boot loader expects with the restart
    // request; it is read when the restart is sent.
    BootLoader(LocoNetLink& link, UserInterface& ui, const std::array<std::uint8_t, 3>& restartConfirmation)
        : link_(link), ui_(ui), restartConfirmation_(restartConfirmation)
    {
    }

    // Runs the flash chip's continuous read (0xE8) of `count` bytes from
    // `flashAddress`; the content then stands at SPI buffer positions 8 on.
    Result read_flash_to_spibuf(int flashAddress, int count);
    // Fetches SPI buffer positions offset..offset+19 into DevData(offset..offset+19).
    Result read_spibuf(int offset);
    // Stores DevData(offset..) in the SPI buffer; with spiLength > 0 the last data
    // byte carries that length and the handheld runs the SPI transfer over
    // positions 0..spiLength-1.
    Result write_to_spibuf(int offset, int spiLength);
    // Copies the flash page at pageAddress into the flash chip's buffer 1 (0x53).
    Result move_spibuf_to_buf1(int pageAddress);
    // Erases and programs buffer 1 into the page at pageAddress (0x83).
    Result write_buf1_to_flash(int pageAddress);

    // The acknowledgement request. With noWait the request is only placed
    // (result 0). Otherwise up to 21 attempts of one second each; the status
    // line shows "PM01=" with the attempt counter after each failed one.
    // Returns 0 when acknowledged, 1 when every attempt failed.
    Result send_pm01(bool noWait);
    // Makes the handheld leave its boot loader and start its firmware. No answer.
    void restart_handheld();
    // The identification request: its data reply lands in DevData 0..19
    // (version, date, article number). Returns 0 when it arrived within 2 s,
    // 1 otherwise; shows no box.
    Result QueryDeviceInfo();

    // The loco request a restarted handheld announces itself with: forget the
    // last one, then watch for the next (-1 until it came).
    void expectLocoRequest() { link_.expectLocoRequest(); }
    int locoRequestAddress() const { return link_.locoRequestAddress(); }

    // A stop was requested: the next command will not be sent.
    bool stopRequested() const { return link_.stopRequested(); }
    // Nothing came back from LocoNet since the port was opened (its box has been shown).
    bool lineSilent() const { return link_.lineSilent(); }

    // Flash pages programmed (acknowledged write_buf1_to_flash) and pages
    // whose read-back matched what was written, for the report of a run.
    struct PageCounts {
        int written = 0;
        int readBack = 0;
    };
    PageCounts& pageCounts() { return pageCounts_; }

    // The handheld is taken as gone when two requests in a row failed after
    // their retries and it sent nothing in between: the second one gives
    // kHandheldGone without its "Timeout" box, and every later request is
    // refused with kHandheldGone until beginRun(). One failed request followed
    // by an answered one changes nothing.
    bool handheldGone() const { return gone_; }
    // A new run (or service request) starts with a handheld that may answer.
    void beginRun();

    // Where a failing command is reported: the flows set the place they work on.
    FailurePlace& failures() { return failures_; }

    DeviceData& DevData() { return link_.DevData(); }
    const DeviceData& DevData() const { return link_.DevData(); }
    Waiter& waiter() { return link_.waiter(); }

private:
    LocoNetLink& link_;
    UserInterface& ui_;
    // kOk, or kFailed (kStopped when a stop refused the request, kHandheldGone
    // when the handheld is taken as gone) with the failure noted. A failure
    // shows the box `boxText` with the title "Timeout" unless it is empty or
    // the handheld is gone.
    Result resultOf(bool answered, const char* command, const char* boxText);
    Result acknowledged(const std::array<int, 5>& groupCodes, const std::array<int, 20>& data, const char* command);
    // False, with the failure noted, when the handheld is gone: nothing more is sent to it.
    bool mayAsk(const char* command);

    const std::array<std::uint8_t, 3>& restartConfirmation_;
    FailurePlace failures_;
    PageCounts pageCounts_;
    bool lastFailed_ = false;        // the last request failed after its retries
    int heardAtLastFailure_ = 0;     // messages from the devices up to then
    bool gone_ = false;
};

} // namespace korvo
