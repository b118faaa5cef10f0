#include "platform/user_interface.h"
#include "upload/symbol_data.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "upload/data_file.h"

#include <cstdint>
#include <vector>

namespace korvo {

namespace {

constexpr int kSymbolsPerPage = kFlashPageSize / (2 * kSymbolHalfBytes);

// 64 values a buffer write; their transfer goes with a chunk of its own.
constexpr int kBlockValues = 64;

// `count` values from value index `first` of the file, a byte each.
std::vector<std::uint8_t> values(const std::vector<std::uint8_t>& bytes, std::size_t first, int count)
{
    std::vector<std::uint8_t> out;
    for (int k = 0; k < count; ++k)
        out.push_back(static_cast<std::uint8_t>(lowByteOfValue(bytes, first + static_cast<std::size_t>(k))));
    return out;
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
            const auto halfBytes = values(bytes, static_cast<std::size_t>(position), kSymbolHalfBytes);
            if (const Result result = target.loader.writeBuffer(position % kFlashPageSize, halfBytes))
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
            const auto block64 = values(bytes, static_cast<std::size_t>(kFlashPageSize * page + pagePosition), kBlockValues);
            if (const Result result = target.loader.writeBuffer(pagePosition, block64, TransferChunk::OwnChunk))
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
        const auto block64 = values(bytes, static_cast<std::size_t>(kBlockValues * part), kBlockValues);
        if (const Result result =
                target.loader.writeBuffer(kTurnoutListPosition + kBlockValues * part, block64, TransferChunk::OwnChunk))
            return result;
    }
    return target.loader.write_buf1_to_flash(kTurnoutListPage);
}

} // namespace korvo
