#pragma once

#include "commands/result.h"
#include "flashing/flash_read.h"

#include <functional>
#include <vector>

namespace korvo {

class BootLoader;

// A page program rewrites the whole page from the flash chip's buffer 1, so
// a page is verified whole: a page the run writes whole by its read-back;
// one that keeps bytes of its own also by the chip's compare of page and
// buffer 1 after the copy (the kept bytes are the page's own) and after the
// program (the page holds buffer 1 whole). The same compare, run before the
// program, finds pages that already hold what the run would write.

// Programs (and copies) of one page before it is given up, as for firmware pages.
constexpr int kPageProgramAttempts = 5;

// What a compare of a page with buffer 1 found; NotUsed when this run does
// not use the chip's compare.
enum class PageMatch { Equal, Differs, NotUsed };

// Compares the page at `pageAddress` with buffer 1 when this run may use the
// chip's compare. The run's first compare reads the status register before:
// only a chip that names itself as ours (ready, 32 Mbit, 512-byte pages) is
// used; anything else (0xFF from a boot loader or chip without the command,
// 0x00 from a line fault) turns the compare off for the whole run, with a
// note. Returns kOk or the failing request's result.
Result ComparePage(BootLoader& loader, int pageAddress, PageMatch& match);

// Whether the compare may still be used in this run (it may not have been tried yet).
bool CompareInUse(BootLoader& loader);

// Copies the page at `pageAddress` into buffer 1 and, with the compare in
// use, compares them; a difference (a copy that was lost) copies again, at
// most kPageProgramAttempts times, then kPageNotVerified.
Result CopyPageToBuffer1(BootLoader& loader, int pageAddress);

// One page whose new bytes are in buffer 1, to be programmed and verified.
struct PageToProgram {
    int address = 0;
    // Every byte of the page comes from this run (no copy before).
    bool whole = false;
    // What this run wrote into buffer 1, by flash address.
    std::vector<FlashPiece> written;
    // Sends the written bytes into buffer 1 again. kOk or the failing request's result.
    std::function<Result()> writeAgain;
    // Reads the written bytes back from the page and compares them. kOk
    // with the comparison, or the result that ends the page (the failing
    // request's, kPageNotVerified when the reads kept failing).
    std::function<Result(FlashComparison&)> readBack;
};

// How the block a page belongs to looks for pages that are already as they
// should be: `skip` unless the user asked to write everything; `look` until
// the first page of the block that differs.
struct UnchangedCheck {
    bool skip = true;
    bool look = true;
};

// How ProgramPage ended beyond its result.
struct PageProgramEnd {
    bool unchanged = false;          // left as it was: it already held the written bytes
    bool copyDiffers = false;        // kPageNotVerified: buffer 1 never agreed with the page it was copied from
    FlashComparison lastComparison;  // of the last read-back (for the box of a page that failed)
};

// Programs the page, unless `check` finds it already holds what the run
// wrote (a page written whole on the compare's "equal"; one that keeps
// bytes of its own only when the written bytes, read from the page, are
// equal too). The first "equal" of a run is confirmed by a full read of the
// page; a read that contradicts it stops the compare for the rest of the
// run. Without the compare, a page that keeps bytes of its own is read whole
// before and after its program. A page that does not verify is programmed
// again, at most kPageProgramAttempts times; then kPageNotVerified.
Result ProgramPage(BootLoader& loader, const PageToProgram& page, UnchangedCheck& check, PageProgramEnd& end);

// ProgramPage's look before the program alone, for the firmware's whole
// pages, which are programmed and verified their own way: `unchanged` when
// the page already holds what `page` names (it is then counted so).
Result CheckPageUnchanged(BootLoader& loader, const PageToProgram& page, UnchangedCheck& check, bool& unchanged);

// Reads back the pieces (one pass), at most six passes while reads fail;
// kOk with the comparison, the result of a stop or of a handheld gone, or
// kPageNotVerified with comparison.result set when no pass could be read.
Result ReadBackPieces(BootLoader& loader, const std::vector<FlashPiece>& pieces, FlashComparison& comparison);

} // namespace korvo
