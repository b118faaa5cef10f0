#pragma once

#include "commands/result.h"
#include "loconet/link.h"
#include "platform/user_interface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace korvo {

// The flash chip's buffer write (kFlashBufferWrite) with its two address
// bytes and the byte position in the 512-byte page.
constexpr int kBufferWriteHeaderBytes = 4;

// The most bytes one read brings in the fewest requests: its content begins
// at buffer position 8, and the last 20-byte chunk starts at offset 108.
constexpr int kMostBytesFromContent = 120;

// Number of PM01 attempts after the first (the counter runs 0..20).
constexpr int kPm01LastAttempt = 20;

// Bytes the handheld sent back: kOk with the bytes, or the failing request's
// result (its failure noted) and no bytes.
struct BytesRead {
    Result result = kFailed;
    std::vector<std::uint8_t> bytes;
};

// The handheld's answer to the identification request.
struct DeviceInfo {
    int major = 0;
    int minor = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    std::string article;  // five characters
};
DeviceInfo decodeDeviceInfo(std::span<const std::uint8_t> reply);

// Reads until two reads agree, at most three: what decides a run (the
// handheld's variant, its loco address, its version) must not rest on a
// single read, which another device's message on the bus could have spoiled.
// kOk with the agreed bytes; the result of a read that failed; kFailed with
// `disagreed` set when no two of three reads agree.
BytesRead readUntilTwoAgree(const std::function<BytesRead()>& read, bool& disagreed);

// Whether a read goes on with its further commands after one of them failed
// (the firmware read-back sends all of a position's commands).
enum class AfterFailedCommand { Stop, SendTheRest };

// How a buffer write hands its bytes to the flash chip: with its last chunk,
// or (the 64-byte blocks of the symbol data) with a chunk of its own after them.
enum class TransferChunk { Last, OwnChunk };

// The handheld's boot loader over the LocoNet link: its acknowledgement
// request (PM01), the restart, the version request and the five commands
// through which its serial flash is read and written via the SPI buffer inside
// the handheld, and the reads and buffer writes made of them. A command
// returns kOk when the handheld answered, kFailed after a time-out (its box
// has been shown), kStopped when a stop refused it, kHandheldGone once the
// handheld is taken as gone.
class BootLoader {
public:
    // `restartConfirmation` is what the boot loader expects with the restart
    // request; it is read when the restart is sent.
    BootLoader(LocoNetLink& link, UserInterface& ui, const std::array<std::uint8_t, 3>& restartConfirmation)
        : link_(link), ui_(ui), restartConfirmation_(restartConfirmation)
    {
    }

    // --- flash access -------------------------------------------------
    // Reads `count` bytes of the flash from `flashAddress` (a continuous read,
    // then the buffer in 20-byte replies).
    BytesRead readFlash(int flashAddress, int count, AfterFailedCommand after = AfterFailedCommand::Stop);
    // Writes `bytes` into the flash chip's buffer 1 at `address`: a buffer
    // write command (0x84) with the address, then the bytes. The chip takes
    // only the position in the page (bits 0..8) from the address; the
    // firmware's writes carry their area's byte (bits 16..23) as well.
    Result writeBuffer(int address, std::span<const std::uint8_t> bytes,
                       TransferChunk transfer = TransferChunk::Last);
    // Runs the flash chip's compare of the page at pageAddress with buffer 1
    // (0x60) and reads the status register after it (readFlashStatus): bit 6
    // clear when the chip found no difference. A compare counts only when
    // the status shows the chip ready.
    Result compareWithBuffer1(int pageAddress, std::uint8_t& status);
    // Reads the flash chip's status register (0xD7), again while it reports
    // busy, at most a few times; `status` is the last one read.
    Result readFlashStatus(std::uint8_t& status);

    // --- the commands -------------------------------------------------
    // Runs the flash chip's continuous read (0xE8) of `count` bytes from
    // `flashAddress`; the content then stands at SPI buffer positions 8 on.
    Result read_flash_to_spibuf(int flashAddress, int count);
    // Fetches SPI buffer positions offset..offset+19.
    BytesRead read_spibuf(int offset);
    // Stores the 20 bytes in the SPI buffer at `offset`; with spiLength > 0
    // the last byte carries that length instead and the handheld runs the SPI
    // transfer over positions 0..spiLength-1.
    Result write_to_spibuf(int offset, std::span<const std::uint8_t, 20> chunk, int spiLength);
    // Copies the flash page at pageAddress into the flash chip's buffer 1 (0x53).
    Result move_spibuf_to_buf1(int pageAddress);
    // Erases and programs buffer 1 into the page at pageAddress (0x83).
    Result write_buf1_to_flash(int pageAddress);

    // The acknowledgement request. With noWait the request is only placed
    // (kOk). Otherwise up to 21 attempts of one second each; the status
    // line shows "PM01=" with the attempt counter after each failed one.
    // Returns kOk when acknowledged, kFailed when every attempt failed.
    Result send_pm01(bool noWait);
    // Makes the handheld leave its boot loader and start its firmware. No answer.
    void restart_handheld();
    // The identification request: its 20-byte reply (version, date, article
    // number) within 2 s; shows no box.
    BytesRead QueryDeviceInfo();

    // The loco requests on LocoNet (a restarted handheld announces itself
    // with one, other throttles select their locos with them): how many came
    // so far, and the addresses from number `first` on.
    int locoRequests() const { return link_.locoRequests(); }
    std::vector<int> locoRequestAddressesFrom(int first) const { return link_.locoRequestAddressesFrom(first); }

    // The box of a command that got no answer in time.
    void showTimeoutBox(const char* command);

    // A stop was requested: the next command will not be sent.
    bool stopRequested() const { return link_.stopRequested(); }
    // Nothing came back from LocoNet since the port was opened (its box has been shown).
    bool lineSilent() const { return link_.lineSilent(); }

    // Flash pages programmed (acknowledged write_buf1_to_flash), pages left
    // as they were because they already held what the run would write, and
    // programmed pages whose 512 bytes were all verified, for the report of
    // a run.
    struct PageCounts {
        int written = 0;
        int unchanged = 0;
        int verified = 0;
    };
    PageCounts& pageCounts() { return pageCounts_; }

    // What this run knows of the flash chip's compare: not asked yet, shown
    // to be there (its status register names our chip), or not to be used
    // (another status, or a compare that a read contradicted). `confirmed`
    // once a full read has agreed with a compare that reported "equal".
    struct ChipCompare {
        enum class Trust { Untested, Usable, Unusable };
        Trust trust = Trust::Untested;
        bool confirmed = false;
    };
    ChipCompare& chipCompare() { return chipCompare_; }

    // The handheld is taken as gone when two requests in a row failed after
    // their retries and it sent nothing in between: the second one gives
    // kHandheldGone without its "Timeout" box, and every later request is
    // refused with kHandheldGone until beginRun(). One failed request followed
    // by an answered one changes nothing.
    bool handheldGone() const { return gone_; }
    // A new run (or service request) starts with a handheld that may answer,
    // and whose flash chip's compare has not been tried yet.
    void beginRun();

    // A remark for support about how the run goes (the log, a verbose terminal).
    void note(const std::string& text) { ui_.note(text); }

    // Where a failing command is reported: the flows name the place they work on.
    CommandFailures& failures() { return failures_; }

    Waiter& waiter() { return link_.waiter(); }

private:
    // kOk, or kFailed (kStopped when a stop refused the request, kHandheldGone
    // when the handheld is taken as gone) with the failure noted. A failure
    // shows the box `boxText` with the title "Timeout" unless it is empty or
    // the handheld is gone.
    Result resultOf(const Exchanged& exchanged, const char* boxText);
    Result acknowledged(const GroupCodes& groupCodes, const DataBytes& data, const char* command);
    // The last chunk of a buffer write that starts its transfer from a later
    // chunk: sent once, without box (writeBuffer sends the transfer again).
    Exchanged transferChunk(int offset, std::span<const std::uint8_t, 20> chunk, int spiLength);
    BytesRead dataReply(const GroupCodes& groupCodes, const char* command, const char* boxText);
    // False, with the failure noted, when the handheld is gone: nothing more is sent to it.
    bool mayAsk(const char* command);

    LocoNetLink& link_;
    UserInterface& ui_;
    const std::array<std::uint8_t, 3>& restartConfirmation_;
    CommandFailures failures_;
    // What was last written into or read from each SPI buffer position. The
    // last chunk of a buffer write reaches beyond its bytes; those positions
    // are not transferred to the flash and carry what stood there before, as
    // the handheld has always been sent.
    std::array<std::uint8_t, 513> bufferSeen_{};
    PageCounts pageCounts_;
    ChipCompare chipCompare_;
    bool lastFailed_ = false;        // the last request failed after its retries
    int heardAtLastFailure_ = 0;     // answers bound to requests up to then
    bool gone_ = false;
};

} // namespace korvo
