#include "upload/page_group.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "flashing/flash_read.h"
#include "platform/user_interface.h"
#include "upload/upload_target.h"

namespace korvo {

namespace {

// Read passes broken off by failing reads before a page counts as unreadable, as for firmware pages.
constexpr int kReadPasses = 6;

int pageOf(int address)
{
    return address / kFlashPageSize * kFlashPageSize;
}

} // namespace

PageGroup::PageGroup(const UploadTarget& target, std::string block, std::string area)
    : loader_(target.loader), ui_(target.ui), block_(std::move(block)), area_(std::move(area)),
      programEachRecord_(target.programEachRecord), verifyData_(target.verifyData)
{
}

Result PageGroup::enterPage(int pageAddress, bool copyFirst)
{
    if (pageAddress_ != kNoPage && pageAddress_ == pageOf(pageAddress))
        return kOk;
    if (const Result result = finish(); result != kOk)
        return result;
    if (copyFirst) {
        if (const Result result = loader_.move_spibuf_to_buf1(pageAddress); result != kOk)
            return result;
    }
    pageAddress_ = pageOf(pageAddress);
    copyFirst_ = copyFirst;
    return kOk;
}

Result PageGroup::writeRecord(int pagePosition, std::span<const std::uint8_t> bytes, TransferChunk transfer,
                              int transferBytes)
{
    if (const Result result = loader_.writeBuffer(pagePosition, bytes, transfer, transferBytes); result != kOk)
        return result;
    // What the transfer carried may reach past `bytes` (a text record's rest
    // is what the buffer held): it is kept as sent.
    if (verifyData_) {
        const auto carried = loader_.lastTransferred();
        records_.push_back(SentRecord{pagePosition, {carried.begin(), carried.end()}, transfer});
    }
    return kOk;
}

Result PageGroup::send(const SentRecord& record)
{
    return loader_.writeBuffer(record.pagePosition, record.carried, record.transfer);
}

Result PageGroup::recordWritten()
{
    return programEachRecord_ ? finish() : kOk;
}

Result PageGroup::writeAgain()
{
    // The page as it now stands is the base again: its bytes that this run
    // did not write are as they were.
    if (copyFirst_) {
        if (const Result result = loader_.move_spibuf_to_buf1(pageAddress_); result != kOk)
            return result;
    }
    for (const auto& record : records_) {
        if (const Result result = send(record); result != kOk)
            return result;
    }
    return kOk;
}

Result PageGroup::finish()
{
    if (pageAddress_ == kNoPage)
        return kOk;
    const int pageAddress = pageAddress_;
    // The page programmed here may be another than the one the record being
    // written names (a text of the next page comes).
    const auto place = loader_.failures().at(area_ + ", Seite " + flashAddressText(pageAddress));
    std::vector<FlashPiece> written;
    for (const auto& record : records_)
        written.push_back(FlashPiece{pageAddress + record.pagePosition, record.carried});
    for (int attempt = 1;; ++attempt) {
        if (const Result result = loader_.write_buf1_to_flash(pageAddress); result != kOk)
            return result;
        if (written.empty())
            break;
        FlashComparison comparison;
        for (int pass = 0; pass < kReadPasses; ++pass) {
            comparison = CompareFlash(loader_, written);
            if (comparison.result == kOk || comparison.result == kStopped || comparison.result == kHandheldGone)
                break;
        }
        if (comparison.result == kStopped || comparison.result == kHandheldGone)
            return comparison.result;
        if (comparison.result == kOk && comparison.differing == 0) {
            ++loader_.pageCounts().readBack;
            break;
        }
        if (attempt == kDataPageAttempts) {
            pageFailed(comparison);
            return kPageNotVerified;
        }
        if (const Result result = writeAgain(); result != kOk)
            return result;
    }
    pageAddress_ = kNoPage;
    records_.clear();
    return kOk;
}

void PageGroup::pageFailed(const FlashComparison& comparison)
{
    const std::string page = flashAddressText(pageAddress_);
    if (comparison.result != kOk) {
        ui_.messageBox("Daten können nicht zurückgelesen werden!\r\r" + block_ + ", Seite " + page, "Achtung!",
                       Buttons::Ok, Icon::Critical);
        loader_.failures().commandFailed("Zurücklesen", "nicht lesbar");
        return;
    }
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
