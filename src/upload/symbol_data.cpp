#include "platform/user_interface.h"
#include "upload/symbol_data.h"

#include "commands/boot_loader.h"
#include "commands/buffer_write.h"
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
void putValues(const UploadTarget& target, const std::vector<std::uint8_t>& bytes, std::size_t first, int count,
               int pagePosition)
{
    auto& devData = target.loader.DevData();
    putBufferWriteHeader(devData, pagePosition);
    for (int k = 0; k < count; ++k)
        devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + k)] = lowByteOfValue(bytes, first + static_cast<std::size_t>(k));
}

} // namespace

Result UploadTurnoutSymbols(const UploadTarget& target, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(target.ui, path, kTurnoutSymbolsFileBytes, bytes))
        return kBadDataFile;

    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        target.ui.setStatus("Mag.Sym.:" + std::to_string(symbol));
        target.loader.failures().setPlace("turnout symbol " + std::to_string(symbol));
        for (int half = 0; half < 2; ++half) {
            const int position = symbol * 2 * kSymbolHalfBytes + half * kSymbolHalfBytes;
            putValues(target, bytes, static_cast<std::size_t>(position), kSymbolHalfBytes, position % kFlashPageSize);
            if (const Result result = sendBufferWrite(target.loader, kHalfFinalOffset, kHalfTransferBytes))
                return result;
        }
        // Eight symbols fill a page completely.
        if (symbol % kSymbolsPerPage == kSymbolsPerPage - 1) {
            const int pageAddress = kSymbolAreaStart + (symbol / kSymbolsPerPage) * kFlashPageSize;
            if (const Result result = target.loader.write_buf1_to_flash(pageAddress))
                return result;
        }
    }
    return kOk;
}

Result UploadSymbolAssignment(const UploadTarget& target, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(target.ui, path, kSymbolAssignmentFileBytes, bytes))
        return kBadDataFile;

    constexpr int blocksPerPage = kFlashPageSize / kBlockValues;
    for (int page = 0; page < kAssignmentPages; ++page) {
        for (int block = 0; block < blocksPerPage; ++block) {
            target.ui.setStatus("SymZuord:" + std::to_string(blocksPerPage * page + block));
            target.loader.failures().setPlace("symbol assignment, page " +
                                              flashAddressText(kAssignmentAreaStart + kFlashPageSize * page));
            const int pagePosition = kBlockValues * block;
            putValues(target, bytes, static_cast<std::size_t>(kFlashPageSize * page + pagePosition), kBlockValues,
                      pagePosition);
            if (const Result result = sendBufferWrite(target.loader, kBlockFinalOffset, kBlockTransferBytes))
                return result;
        }
        if (const Result result = target.loader.write_buf1_to_flash(kAssignmentAreaStart + kFlashPageSize * page))
            return result;
    }
    return kOk;
}

Result UploadTurnoutList(const UploadTarget& target, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(target.ui, path, kTurnoutListFileBytes, bytes))
        return kBadDataFile;

    target.ui.setStatus("Weichenliste");
    target.loader.failures().setPlace("turnout list, page " + flashAddressText(kTurnoutListPage));
    // The list fills only part of the page; the rest comes along through the buffer.
    if (const Result result = target.loader.move_spibuf_to_buf1(kTurnoutListPage))
        return result;
    for (int part = 0; part < kTurnoutListValues / kBlockValues; ++part) {
        putValues(target, bytes, static_cast<std::size_t>(kBlockValues * part), kBlockValues,
                  kTurnoutListPosition + kBlockValues * part);
        if (const Result result = sendBufferWrite(target.loader, kBlockFinalOffset, kBlockTransferBytes))
            return result;
    }
    return target.loader.write_buf1_to_flash(kTurnoutListPage);
}

} // namespace korvo
