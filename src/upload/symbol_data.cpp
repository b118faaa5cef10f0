#include "upload/symbol_data.h"

#include "app/context.h"
#include "loconet/flash_buffer_commands.h"
#include "loconet/buffer_write.h"
#include "upload/data_file.h"

#include <cstdint>
#include <vector>

namespace korvo {

namespace {

constexpr int kSymbolsPerPage = kFlashPageSize / (2 * kSymbolHalfBytes);

// 64 values a buffer write: chunks at offsets 0..60, the transfer of the
// header and 64 bytes with the chunk at offset 80.
constexpr int kBlockValues = 64;
constexpr int kBlockFinalOffset = 80;
constexpr int kBlockTransferBytes = kBufferWriteHeaderBytes + kBlockValues;

// One half: chunk 0, then the transfer of the header and all 32 bytes with
// the chunk at offset 20.
constexpr int kHalfFinalOffset = 20;
constexpr int kHalfTransferBytes = kBufferWriteHeaderBytes + kSymbolHalfBytes;

// Puts `count` values from value index `first` of the file into DevData from
// entry 4 on, behind the header for `pagePosition`.
void putValues(Context& ctx, const std::vector<std::uint8_t>& bytes, std::size_t first, int count, int pagePosition)
{
    auto& devData = ctx.DevData();
    putBufferWriteHeader(devData, pagePosition);
    for (int k = 0; k < count; ++k)
        devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + k)] = lowByteOfValue(bytes, first + static_cast<std::size_t>(k));
}

} // namespace

int UploadTurnoutSymbols(Context& ctx, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(ctx, path, kTurnoutSymbolsFileBytes, bytes))
        return kDataFileError;

    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        ctx.ui.setStatus("Mag.Sym.:" + std::to_string(symbol));
        for (int half = 0; half < 2; ++half) {
            const int position = symbol * 2 * kSymbolHalfBytes + half * kSymbolHalfBytes;
            putValues(ctx, bytes, static_cast<std::size_t>(position), kSymbolHalfBytes, position % kFlashPageSize);
            if (const int result = sendBufferWrite(ctx, kHalfFinalOffset, kHalfTransferBytes))
                return result;
        }
        // Eight symbols fill a page completely.
        if (symbol % kSymbolsPerPage == kSymbolsPerPage - 1) {
            const int pageAddress = kSymbolAreaStart + (symbol / kSymbolsPerPage) * kFlashPageSize;
            if (const int result = write_buf1_to_flash(ctx, pageAddress))
                return result;
        }
    }
    return 0;
}

int UploadSymbolAssignment(Context& ctx, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(ctx, path, kSymbolAssignmentFileBytes, bytes))
        return kDataFileError;

    constexpr int blocksPerPage = kFlashPageSize / kBlockValues;
    for (int page = 0; page < kAssignmentPages; ++page) {
        for (int block = 0; block < blocksPerPage; ++block) {
            ctx.ui.setStatus("SymZuord:" + std::to_string(blocksPerPage * page + block));
            const int pagePosition = kBlockValues * block;
            putValues(ctx, bytes, static_cast<std::size_t>(kFlashPageSize * page + pagePosition), kBlockValues,
                      pagePosition);
            if (const int result = sendBufferWrite(ctx, kBlockFinalOffset, kBlockTransferBytes))
                return result;
        }
        if (const int result = write_buf1_to_flash(ctx, kAssignmentAreaStart + kFlashPageSize * page))
            return result;
    }
    return 0;
}

int UploadTurnoutList(Context& ctx, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(ctx, path, kTurnoutListFileBytes, bytes))
        return kDataFileError;

    ctx.ui.setStatus("Weichenliste");
    // The list fills only part of the page; the rest comes along through the buffer.
    if (const int result = move_spibuf_to_buf1(ctx, kTurnoutListPage))
        return result;
    for (int part = 0; part < kTurnoutListValues / kBlockValues; ++part) {
        putValues(ctx, bytes, static_cast<std::size_t>(kBlockValues * part), kBlockValues,
                  kTurnoutListPosition + kBlockValues * part);
        if (const int result = sendBufferWrite(ctx, kBlockFinalOffset, kBlockTransferBytes))
            return result;
    }
    return write_buf1_to_flash(ctx, kTurnoutListPage);
}

} // namespace korvo
