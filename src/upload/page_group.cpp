/*
 * Collects records for one flash page in the chip's buffer 1 and programs the page when its
 * records are in. Entering another page finishes the open one by itself, but the last page needs a
 * finish() from the caller. pageAddress_ tells whether a page is open and which one. With
 * verification on, the records also stay in memory, because a page that reads back wrong is
 * refilled from them.
 */
#include "upload/page_group.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "flashing/flash_read.h"
#include "platform/user_interface.h"
#include "upload/upload_target.h"

namespace korvo {

namespace {

int pageOf(int address)
{
    return address / kFlashPageSize * kFlashPageSize;
}

} // namespace

PageGroup::PageGroup(const UploadTarget& target, std::string block, std::string area)
    : loader_(target.loader), ui_(target.ui), block_(std::move(block)), area_(std::move(area)),
      programEachRecord_(target.programEachRecord), verifyData_(target.verifyData), check_{!target.writeAll, true}
{
}

Result PageGroup::enterPage(int pageAddress, bool copyFirst)
{
    // A further record of the open page must not copy again: the copy would overwrite the records
    // already written into buffer 1.
    if (pageAddress_ != kNoPage && pageAddress_ == pageOf(pageAddress))
        return kOk;
    // The open page has to be programmed before the copy below, which reuses buffer 1. With no
    // page open, finish() just returns kOk.
    if (const Result result = finish(); result != kOk)
        return result;
    if (copyFirst) {
        // The compare after the copy proves it happened: the bytes the page
        // keeps are its own.
        const Result result = verifyData_ ? CopyPageToBuffer1(loader_, pageOf(pageAddress))
                                          : loader_.move_spibuf_to_buf1(pageAddress);
        if (result == kPageNotVerified) {
            // pageFailed() takes the page's name from pageAddress_, so it is set for the box and
            // cleared again: this page never became the open one.
            pageAddress_ = pageOf(pageAddress);
            PageProgramEnd end;
            end.copyDiffers = true;
            pageFailed(end);
            pageAddress_ = kNoPage;
        }
        if (result != kOk)
            return result;
    }
    pageAddress_ = pageOf(pageAddress);
    copyFirst_ = copyFirst;
    return kOk;
}

Result PageGroup::writeRecord(int pagePosition, std::span<const std::uint8_t> bytes, TransferChunk transfer)
{
    if (const Result result = send(pagePosition, bytes, transfer); result != kOk)
        return result;
    // Kept only for verification: finish() compares the flash with these bytes and writeAgain()
    // resends them. They are copied because `bytes` is just a view of the caller's data.
    if (verifyData_)
        records_.push_back(SentRecord{pagePosition, {bytes.begin(), bytes.end()}, transfer});
    return kOk;
}

bool PageGroup::joins(TransferChunk transfer) const
{
    return joinRecords_ && transfer == TransferChunk::Last && !programEachRecord_;
}

Result PageGroup::send(int pagePosition, std::span<const std::uint8_t> bytes, TransferChunk transfer)
{
    if (!joins(transfer))
        return loader_.writeBuffer(pagePosition, bytes, transfer);
    const bool follows = !joined_.empty() && joinedStart_ + static_cast<int>(joined_.size()) == pagePosition;
    // Waiting bytes go out first when the new record does not follow them directly or would take
    // them past 128 bytes. With 32-byte records at 0 and 32 waiting, one at 64 is appended, while
    // one at 96 first sends the 64 bytes and then starts a new run at 96.
    if (!joined_.empty() && (!follows || joined_.size() + bytes.size() > kJoinedRecordBytes)) {
        if (const Result result = writeJoined(); result != kOk)
            return result;
    }
    if (joined_.empty())
        joinedStart_ = pagePosition;
    joined_.insert(joined_.end(), bytes.begin(), bytes.end());
    return joined_.size() >= kJoinedRecordBytes ? writeJoined() : kOk;
}

Result PageGroup::writeJoined()
{
    if (joined_.empty())
        return kOk;
    // Written for several records at once: the failure names their page.
    const auto place = loader_.failures().at(area_ + ", Seite " + flashAddressText(pageAddress_));
    // Emptied before the write, so that nothing stays waiting whatever the write returns. The
    // clear() is needed because a moved-from vector has no guaranteed content.
    const std::vector<std::uint8_t> bytes = std::move(joined_);
    joined_.clear();
    return loader_.writeBuffer(joinedStart_, bytes);
}

Result PageGroup::recordWritten()
{
    // finish() closes the page, so the next enterPage() prepares it anew even when the address is
    // the same.
    return programEachRecord_ ? finish() : kOk;
}

Result PageGroup::writeAgain()
{
    // Sent again as they were first sent: joined where they were joined.
    for (const auto& record : records_) {
        // Goes through send(), not writeRecord(), which would append to records_ while this loop
        // runs over it.
        if (const Result result = send(record.pagePosition, record.bytes, record.transfer); result != kOk)
            return result;
    }
    return writeJoined();
}

Result PageGroup::finish()
{
    if (pageAddress_ == kNoPage)
        return kOk;
    // Records still waiting in memory must reach buffer 1 before it is programmed.
    if (const Result result = writeJoined(); result != kOk)
        return result;
    const int pageAddress = pageAddress_;
    // The page programmed here may be another than the one the record being
    // written names (a text of the next page comes).
    const auto place = loader_.failures().at(area_ + ", Seite " + flashAddressText(pageAddress));
    if (!verifyData_) {
        if (const Result result = loader_.write_buf1_to_flash(pageAddress); result != kOk)
            return result;
        pageAddress_ = kNoPage;
        return kOk;
    }
    PageToProgram page;
    page.address = pageAddress;
    page.whole = !copyFirst_;
    for (const auto& record : records_)
        page.written.push_back(FlashPiece{pageAddress + record.pagePosition, record.bytes});
    page.writeAgain = [this] { return writeAgain(); };
    page.readBack = [this, &page](FlashComparison& comparison) {
        return ReadBackPieces(loader_, page.written, comparison);
    };
    PageProgramEnd end;
    const Result result = ProgramPage(loader_, page, check_, end);
    if (result == kPageNotVerified)
        pageFailed(end);
    if (result != kOk)
        return result;
    pageAddress_ = kNoPage;
    // Without this the next page would be compared with, and refilled from, this page's records
    // too.
    records_.clear();
    return kOk;
}

void PageGroup::pageFailed(const PageProgramEnd& end)
{
    const FlashComparison& comparison = end.lastComparison;
    const std::string page = flashAddressText(pageAddress_);
    if (end.copyDiffers || (comparison.result == kOk && comparison.differing == 0)) {
        // The chip's compare found the difference: which byte, no read can tell.
        ui_.messageBox("Daten werden im Handregler falsch gespeichert!\r\r" + block_ + ", Seite " + page +
                           (end.copyDiffers ? ":\rdie Seite lässt sich nicht in den Puffer kopieren"
                                            : ":\rder Flash-Baustein meldet die Seite anders als geschrieben"),
                       "Achtung!", Buttons::Ok, Icon::Critical);
        if (!end.copyDiffers)
            loader_.failures().commandFailed("Vergleich", std::to_string(kDataPageAttempts) +
                                                              "-mal geschrieben, die Seite weicht von Puffer 1 ab");
        return;
    }
    if (comparison.result != kOk) {
        ui_.messageBox("Daten können nicht zurückgelesen werden!\r\r" + block_ + ", Seite " + page, "Achtung!",
                       Buttons::Ok, Icon::Critical);
        loader_.failures().commandFailed("Zurücklesen", "nicht lesbar");
        return;
    }
    // What is left here is a successful read-back with at least one differing byte, so the address
    // and both values can be named.
    const std::string at = flashAddressText(comparison.firstAddress);
    ui_.messageBox("Daten werden im Handregler falsch gespeichert!\r\r" + block_ + ", Seite " + page +
                       ":\rerstes abweichendes Byte bei " + at + "\r(geschrieben " + byteHexText(comparison.expected) +
                       ", gelesen " + byteHexText(comparison.found) + ")",
                   "Achtung!", Buttons::Ok, Icon::Critical);
    loader_.failures().commandFailed("Zurücklesen", std::to_string(kDataPageAttempts) +
                                                         "-mal geschrieben, erstes abweichendes Byte bei " + at +
                                                         " (" + byteHexText(comparison.expected) + " geschrieben, " +
                                                         byteHexText(comparison.found) + " gelesen)");
}

} // namespace korvo
