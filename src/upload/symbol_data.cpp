#include "platform/user_interface.h"
#include "upload/symbol_data.h"

#include "commands/boot_loader.h"
#include "commands/buffer_write.h"
#include "upload/data_file.h"
#include "upload/page_group.h"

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

} // namespace

Result UploadTurnoutSymbols(const UploadTarget& target, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(target.ui, path, kTurnoutSymbolsFileBytes, bytes))
        return kBadDataFile;

    // Eight symbols fill a page completely: it is not copied first.
    PageGroup page(target, "Weichensymbole");
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        target.ui.setStatus("Mag.Sym.:" + std::to_string(symbol));
        target.loader.failures().setPlace("turnout symbol " + std::to_string(symbol));
        if (const Result result = page.enterPage(kSymbolAreaStart + (symbol / kSymbolsPerPage) * kFlashPageSize, false))
            return result;
        for (int half = 0; half < 2; ++half) {
            const int position = symbol * 2 * kSymbolHalfBytes + half * kSymbolHalfBytes;
            if (const Result result = page.writeRecord(position % kFlashPageSize,
                                                       lowBytesOfValues(bytes, position, kSymbolHalfBytes), kHalfFinalOffset,
                                                       kHalfTransferBytes))
                return result;
        }
        if (symbol % kSymbolsPerPage == kSymbolsPerPage - 1) {
            if (const Result result = page.finish())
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

    // Eight blocks fill a page completely: it is not copied first.
    constexpr int blocksPerPage = kFlashPageSize / kBlockValues;
    PageGroup group(target, "Weichenzuordnung");
    for (int page = 0; page < kAssignmentPages; ++page) {
        if (const Result result = group.enterPage(kAssignmentAreaStart + kFlashPageSize * page, false))
            return result;
        for (int block = 0; block < blocksPerPage; ++block) {
            target.ui.setStatus("SymZuord:" + std::to_string(blocksPerPage * page + block));
            target.loader.failures().setPlace("symbol assignment, page " +
                                              flashAddressText(kAssignmentAreaStart + kFlashPageSize * page));
            const int pagePosition = kBlockValues * block;
            if (const Result result =
                    group.writeRecord(pagePosition, lowBytesOfValues(bytes, kFlashPageSize * page + pagePosition, kBlockValues),
                                      kBlockFinalOffset, kBlockTransferBytes))
                return result;
        }
        if (const Result result = group.finish())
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
    PageGroup page(target, "Weichenliste");
    if (const Result result = page.enterPage(kTurnoutListPage))
        return result;
    for (int part = 0; part < kTurnoutListValues / kBlockValues; ++part) {
        if (const Result result = page.writeRecord(kTurnoutListPosition + kBlockValues * part,
                                                   lowBytesOfValues(bytes, kBlockValues * part, kBlockValues),
                                                   kBlockFinalOffset, kBlockTransferBytes))
            return result;
    }
    return page.finish();
}

} // namespace korvo
