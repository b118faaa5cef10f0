#include "flashing/flash_block.h"

#include "commands/boot_loader.h"
#include "commands/buffer_write.h"
#include "commands/flash_map.h"

namespace korvo {

namespace {

constexpr int kFirmwareAddressHigh = 0x30;
constexpr int kBlockTransferLength = 4 + kBlockBytes;  // command, address, 64 bytes
constexpr int kMaxBrokenPasses = 5;                    // a sixth broken pass gives up
constexpr int kReadDataOffset = 8;                     // after command, address and dummy bytes

} // namespace

int firmwarePageAddress(int blockNumber) { return (blockNumber & 0x1F8) * kBlockBytes + kFirmwareBaseAddress; }

Result WriteFlashBlock(BootLoader& loader, PageCopyTable& PageCopy, int blockNumber, const FirmwareBlock& block,
                       int& pagePosition)
{
    pagePosition = blockNumber & 7;
    auto& devData = loader.DevData();
    devData[0] = kFlashBufferWrite;
    devData[1] = kFirmwareAddressHigh;
    devData[2] = (pagePosition / 4) & 1;
    devData[3] = (pagePosition & 3) * 64;
    for (int i = 0; i < kBlockBytes; ++i) {
        devData[static_cast<std::size_t>(4 + i)] = block[static_cast<std::size_t>(i)];
        PageCopy[static_cast<std::size_t>(pagePosition)][static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(i)];
    }
    // Buffer bytes 0..59 in three chunks, then 60..78 with the transfer length.
    if (const Result result = sendBufferWrite(loader, 60, kBlockTransferLength); result != 0)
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
    const auto& devData = loader.DevData();
    int brokenPasses = 0;
    for (;;) {
        bool broken = false;
        for (int position = 0; position <= lastPosition && !broken; ++position) {
            // All five commands of a position are sent; a failure among them
            // breaks the pass off afterwards.
            broken = loader.read_flash_to_spibuf(pageAddress + position * kBlockBytes, kBlockBytes) != 0;
            for (int offset = 0; offset <= 60; offset += 20)
                broken = (loader.read_spibuf(offset) != 0) || broken;
            if (broken)
                break;
            for (int i = 0; i < kBlockBytes; ++i) {
                if (devData[static_cast<std::size_t>(kReadDataOffset + i)] !=
                    PageCopy[static_cast<std::size_t>(position)][static_cast<std::size_t>(i)])
                    return kPageNotVerified;
            }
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
