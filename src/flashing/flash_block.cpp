#include "flashing/flash_block.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"

#include <algorithm>

namespace korvo {

namespace {

constexpr int kMaxBrokenPasses = 5;  // a sixth broken pass gives up

} // namespace

int firmwarePageAddress(int blockNumber) { return (blockNumber & 0x1F8) * kBlockBytes + kFirmwareBaseAddress; }

Result WriteFlashBlock(BootLoader& loader, PageCopyTable& PageCopy, int blockNumber, const FirmwareBlock& block,
                       int& pagePosition)
{
    pagePosition = blockNumber & 7;
    PageCopy[static_cast<std::size_t>(pagePosition)] = block;
    if (const Result result = loader.writeBuffer(kFirmwareBaseAddress + pagePosition * kBlockBytes, block); result != kOk)
        return result;
    if (pagePosition != kBlocksPerPage - 1)
        return kOk;
    const int pageAddress = firmwarePageAddress(blockNumber);
    // A page that was not programmed shows up in the read-back.
    loader.write_buf1_to_flash(pageAddress);
    return VerifyFlashPage(loader, PageCopy, pageAddress, pagePosition);
}

Result VerifyFlashPage(BootLoader& loader, const PageCopyTable& PageCopy, int pageAddress, int lastPosition)
{
    int brokenPasses = 0;
    for (;;) {
        bool broken = false;
        for (int position = 0; position <= lastPosition && !broken; ++position) {
            // All five commands of a position are sent; a failure among them
            // breaks the pass off afterwards.
            const BytesRead read = loader.readFlash(pageAddress + position * kBlockBytes, kBlockBytes,
                                                    AfterFailedCommand::SendTheRest);
            broken = read.result != kOk;
            if (broken)
                break;
            if (!std::equal(read.bytes.begin(), read.bytes.end(), PageCopy[static_cast<std::size_t>(position)].begin(),
                            PageCopy[static_cast<std::size_t>(position)].end()))
                return kPageNotVerified;
        }
        if (!broken) {
            ++loader.pageCounts().readBack;
            return kOk;
        }
        // Reads refused because of a stop, or by a handheld that fell silent,
        // are no reason to read again.
        if (loader.stopRequested())
            return kStopped;
        if (loader.handheldGone())
            return kHandheldGone;
        if (++brokenPasses > kMaxBrokenPasses)
            return kPageNotVerified;
    }
}

} // namespace korvo
