#pragma once

#include "commands/boot_loader.h"
#include "commands/result.h"
#include "flashing/page_compare.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvo {

class UserInterface;
struct FlashComparison;
struct UploadTarget;

// Data pages programmed at most this often: a page that reads back wrong the
// fifth time fails, as a firmware page does.
constexpr int kDataPageAttempts = kPageProgramAttempts;

// Builds one flash page at a time in the flash chip's buffer 1 from records
// that are written into it one after the other, and programs each page once:
// when a record of another page comes, or at finish(). A page is first
// copied into buffer 1 (unless the block fills it without), so that bytes not
// written keep their contents. A page entered again after another one is
// copied and programmed again. With `programEachRecord` a block that calls
// recordWritten() has every record's page copied and programmed on its own.
//
// With `verifyData` every page is verified whole (ProgramPage): a page the
// block fills by its read-back, one that keeps bytes of its own also by the
// flash chip's compare after its copy and after its program. A page that
// does not verify is programmed again, at most kDataPageAttempts programs,
// then a box names the block, the page and the first differing byte
// (kPageNotVerified). Unless `writeAll`, a page that already holds what the
// block writes is left as it is; after the block's first page that differs
// the rest of the block is written without looking. Without `verifyData`
// pages are programmed blind.
//
// A failing request leaves the page being built unprogrammed; the caller
// stops and drops the group.
class PageGroup {
public:
    // `block` names the data block in the failure box ("Sprache Deutsch"),
    // `area` in the failure report of a page it programs ("language 0").
    PageGroup(const UploadTarget& target, std::string block, std::string area);

    // Consecutive records of a page go to buffer 1 together, up to this many
    // bytes a transfer (four text records: 132 bytes with the buffer write's
    // header, as long as the configuration's transfer): fewer requests for
    // the same bytes.
    static constexpr std::size_t kJoinedRecordBytes = 128;
    void joinConsecutiveRecords() { joinRecords_ = true; }

    // Makes buffer 1 hold the page at `pageAddress` before a record of it is
    // written: programs the page being built when it is another one, then
    // copies the new page (when `copyFirst`). Returns kOk or the failing
    // request's result.
    Result enterPage(int pageAddress, bool copyFirst = true);
    // Writes `bytes` at `pagePosition` of the page being built: a buffer
    // write, its transfer as BootLoader::writeBuffer makes it. Returns kOk or
    // the failing request's result.
    Result writeRecord(int pagePosition, std::span<const std::uint8_t> bytes,
                       TransferChunk transfer = TransferChunk::Last);
    // Called after a record is complete.
    Result recordWritten();
    // Programs the page being built, if any, and reads it back. Returns kOk or
    // the failing request's result, or kPageNotVerified.
    Result finish();

private:
    static constexpr int kNoPage = -1;

    // A record as it went to the handheld, so that it can be sent again exactly.
    struct SentRecord {
        int pagePosition = 0;
        std::vector<std::uint8_t> bytes;
        TransferChunk transfer = TransferChunk::Last;
    };

    Result writeAgain();
    // A record's bytes to buffer 1: at once, or joined with the records
    // around it.
    Result send(int pagePosition, std::span<const std::uint8_t> bytes, TransferChunk transfer);
    bool joins(TransferChunk transfer) const;
    // Writes the records waiting to be joined, as one buffer write.
    Result writeJoined();
    void pageFailed(const PageProgramEnd& end);
    bool joinRecords_ = false;
    int joinedStart_ = 0;
    std::vector<std::uint8_t> joined_;

    BootLoader& loader_;
    UserInterface& ui_;
    std::string block_;
    std::string area_;
    bool programEachRecord_;
    bool verifyData_;
    int pageAddress_ = kNoPage;
    bool copyFirst_ = true;
    UnchangedCheck check_;
    std::vector<SentRecord> records_;
};

} // namespace korvo
