#include "flashing/flash_block.h"

#include "app/context.h"
#include "loconet/buffer_write.h"
#include "loconet/flash_buffer_commands.h"

namespace korvo {

namespace {

constexpr int kFirmwareAddressHigh = 0x30;
constexpr int kBlockTransferLength = 4 + kBlockBytes;  // command, address, 64 bytes
constexpr int kMaxBrokenPasses = 5;                    // a sixth broken pass gives up
constexpr int kReadDataOffset = 8;                     // after command, address and dummy bytes

} // namespace

int firmwarePageAddress(int blockNumber) { return (blockNumber & 0x1F8) * kBlockBytes + kFirmwareBaseAddress; }

int WriteFlashBlock(Context& ctx, int blockNumber, const FirmwareBlock& block, int& pagePosition)
{
    pagePosition = blockNumber & 7;
    auto& devData = ctx.DevData();
    devData[0] = kFlashBufferWrite;
    devData[1] = kFirmwareAddressHigh;
    devData[2] = (pagePosition / 4) & 1;
    devData[3] = (pagePosition & 3) * 64;
    for (int i = 0; i < kBlockBytes; ++i) {
        devData[static_cast<std::size_t>(4 + i)] = block[static_cast<std::size_t>(i)];
        ctx.PageCopy[static_cast<std::size_t>(pagePosition)][static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(i)];
    }
    // Buffer bytes 0..59 in three chunks, then 60..78 with the transfer length.
    if (const int result = sendBufferWrite(ctx, 60, kBlockTransferLength); result != 0)
        return result;
    if (pagePosition != kBlocksPerPage - 1)
        return 0;
    const int pageAddress = firmwarePageAddress(blockNumber);
    // A page that was not programmed shows up in the read-back.
    write_buf1_to_flash(ctx, pageAddress);
    return VerifyFlashPage(ctx, pageAddress, pagePosition);
}

int VerifyFlashPage(Context& ctx, int pageAddress, int lastPosition)
{
    const auto& devData = ctx.DevData();
    int brokenPasses = 0;
    for (;;) {
        bool broken = false;
        for (int position = 0; position <= lastPosition && !broken; ++position) {
            // All five commands of a position are sent; a failure among them
            // breaks the pass off afterwards.
            broken = read_flash_to_spibuf(ctx, pageAddress + position * kBlockBytes, kBlockBytes) != 0;
            for (int offset = 0; offset <= 60; offset += 20)
                broken = (read_spibuf(ctx, offset) != 0) || broken;
            if (broken)
                break;
            for (int i = 0; i < kBlockBytes; ++i) {
                if (devData[static_cast<std::size_t>(kReadDataOffset + i)] !=
                    ctx.PageCopy[static_cast<std::size_t>(position)][static_cast<std::size_t>(i)])
                    return kPageVerifyFailed;
            }
        }
        if (!broken)
            return 0;
        if (++brokenPasses > kMaxBrokenPasses)
            return kPageVerifyFailed;
    }
}

} // namespace korvo
