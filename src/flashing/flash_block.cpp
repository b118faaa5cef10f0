#include "flashing/flash_block.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "flashing/page_compare.h"

#include <algorithm>

namespace korvo {

namespace {

constexpr int kMaxBrokenPasses = 5;  // a sixth broken pass gives up

} // namespace

int firmwarePageAddress(int blockNumber) { return (blockNumber & 0x1F8) * kBlockBytes + kFirmwareBaseAddress; }

Result WriteFlashBlock(BootLoader& loader, PageCopyTable& PageCopy, int blockNumber, const FirmwareBlock& block,
                       int& pagePosition, UnchangedCheck* check)
{
    pagePosition = blockNumber & 7;
    PageCopy[static_cast<std::size_t>(pagePosition)] = block;
    if (const Result result = loader.writeBuffer(kFirmwareBaseAddress + pagePosition * kBlockBytes, block); result != kOk)
        return result;
    if (pagePosition != kBlocksPerPage - 1)
        return kOk;
    const int pageAddress = firmwarePageAddress(blockNumber);
    if (check) {
        PageToProgram page;
        page.address = pageAddress;
        page.whole = true;
        for (int position = 0; position < kBlocksPerPage; ++position) {
            const auto& bytes = PageCopy[static_cast<std::size_t>(position)];
            page.written.push_back(FlashPiece{pageAddress + position * kBlockBytes, {bytes.begin(), bytes.end()}});
        }
        bool unchanged = false;
        if (const Result result = CheckPageUnchanged(loader, page, *check, unchanged); result != kOk || unchanged)
            return result;
    }
    // A page that was not programmed shows up in the read-back.
    loader.write_buf1_to_flash(pageAddress);
    const Result verified = VerifyFlashPage(loader, PageCopy, pageAddress, pagePosition);
    if (verified == kOk)
        ++loader.pageCounts().verified;
    return verified;
}

Result VerifyFlashPage(BootLoader& loader, const PageCopyTable& PageCopy, int pageAddress, int lastPosition,
                       bool* readsFailed)
{
    if (readsFailed)
        *readsFailed = false;
    // The page's blocks one after the other, read 120 bytes at a time.
    std::vector<std::uint8_t> expected;
    for (int position = 0; position <= lastPosition; ++position)
        expected.insert(expected.end(), PageCopy[static_cast<std::size_t>(position)].begin(),
                        PageCopy[static_cast<std::size_t>(position)].end());
    const int total = static_cast<int>(expected.size());
    int brokenPasses = 0;
    for (;;) {
        bool broken = false;
        for (int done = 0; done < total && !broken; done += kMostBytesFromContent) {
            const int count = std::min(kMostBytesFromContent, total - done);
            // All commands of a read are sent; a failure among them breaks
            // the pass off afterwards.
            const BytesRead read = loader.readFlash(pageAddress + done, count, AfterFailedCommand::SendTheRest);
            broken = read.result != kOk;
            if (broken)
                break;
            if (!std::equal(read.bytes.begin(), read.bytes.end(), expected.begin() + done))
                return kPageNotVerified;
        }
        if (!broken)
            return kOk;
        // Reads refused because of a stop, or by a handheld that fell silent,
        // are no reason to read again.
        if (loader.stopRequested())
            return kStopped;
        if (loader.handheldGone())
            return kHandheldGone;
        if (++brokenPasses > kMaxBrokenPasses) {
            if (readsFailed)
                *readsFailed = true;
            return kPageNotVerified;
        }
    }
}

} // namespace korvo
