/*
 * Writes three data files into fixed areas of the handheld's flash. Each upload reads its file
 * first, then sends the low bytes of the values through a PageGroup in pieces of 32 or 64 bytes.
 * None of them calls recordWritten(), so a page is programmed only after all its pieces are in,
 * even with programEachRecord set.
 */
#include "platform/user_interface.h"
#include "upload/symbol_data.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "upload/data_file.h"
#include "upload/page_group.h"

#include <cstdint>
#include <vector>

namespace korvo {

namespace {

// 512 / (2 * 32) = 8: symbols 0..7 share the first page, 8..15 the second.
constexpr int kSymbolsPerPage = kFlashPageSize / (2 * kSymbolHalfBytes);

// 64 values a buffer write; their transfer goes with a chunk of its own.
constexpr int kBlockValues = 64;

} // namespace

Result UploadTurnoutSymbols(const UploadTarget& target, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    // lowBytesOfValues() does not check its range; the minimum size asked for here keeps its
    // indexes inside `bytes` up to the last value, 16383.
    if (!ReadDataFile(target.ui, path, kTurnoutSymbolsFileBytes, bytes))
        return kBadDataFile;

    // Eight symbols fill a page completely: it is not copied first.
    PageGroup page(target, "Weichensymbole", "Weichensymbole");
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        target.ui.reportProgress({RunPhase::Symbols, -1, symbol, kSymbolCount});
        target.ui.setStatus("Mag.Sym.:" + std::to_string(symbol));
        const auto place = target.loader.failures().at("Weichensymbol " + std::to_string(symbol));
        if (const Result result = page.enterPage(kSymbolAreaStart + (symbol / kSymbolsPerPage) * kFlashPageSize, false); result != kOk)
            return result;
        for (int half = 0; half < 2; ++half) {
            // Counts values over the whole file. Symbol 9, half 1 gives 9 * 64 + 32 = 608: file
            // values 608..639 go to position 608 % 512 = 96 of the second page.
            const int position = symbol * 2 * kSymbolHalfBytes + half * kSymbolHalfBytes;
            if (const Result result =
                    page.writeRecord(position % kFlashPageSize, lowBytesOfValues(bytes, position, kSymbolHalfBytes));
                result != kOk)
                return result;
        }
        // As 256 is a multiple of 8, symbol 255 closes the last page and none is left open after
        // the loop.
        if (symbol % kSymbolsPerPage == kSymbolsPerPage - 1) {
            if (const Result result = page.finish(); result != kOk)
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
    PageGroup group(target, "Weichenzuordnung", "Symbolzuordnung");
    for (int page = 0; page < kAssignmentPages; ++page) {
        const auto place = target.loader.failures().at("Symbolzuordnung, Seite " +
                                                       flashAddressText(kAssignmentAreaStart + kFlashPageSize * page));
        if (const Result result = group.enterPage(kAssignmentAreaStart + kFlashPageSize * page, false); result != kOk)
            return result;
        for (int block = 0; block < blocksPerPage; ++block) {
            // Blocks are counted through all pages: page 2, block 3 is 8 * 2 + 3 = 19 of 40.
            target.ui.reportProgress({RunPhase::Assignment, -1, blocksPerPage * page + block, blocksPerPage * kAssignmentPages});
            target.ui.setStatus("SymZuord:" + std::to_string(blocksPerPage * page + block));
            const int pagePosition = kBlockValues * block;
            if (const Result result =
                    group.writeRecord(pagePosition, lowBytesOfValues(bytes, kFlashPageSize * page + pagePosition, kBlockValues),
                                      TransferChunk::OwnChunk);
                result != kOk)
                return result;
        }
        // The page is complete only now. Since it was not copied, programming it earlier would
        // store whatever buffer 1 held in place of the blocks still to come.
        if (const Result result = group.finish(); result != kOk)
            return result;
    }
    return kOk;
}

Result UploadTurnoutList(const UploadTarget& target, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(target.ui, path, kTurnoutListFileBytes, bytes))
        return kBadDataFile;

    target.ui.reportProgress({RunPhase::List});
    target.ui.setStatus("Weichenliste");
    const auto place = target.loader.failures().at("Weichenliste, Seite " + flashAddressText(kTurnoutListPage));
    // The list fills only part of the page; the rest comes along through the buffer.
    PageGroup page(target, "Weichenliste", "Weichenliste");
    if (const Result result = page.enterPage(kTurnoutListPage); result != kOk)
        return result;
    // 256 / 64 = 4 parts, at page positions 8, 72, 136 and 200; the last one ends at byte 263.
    for (int part = 0; part < kTurnoutListValues / kBlockValues; ++part) {
        if (const Result result = page.writeRecord(kTurnoutListPosition + kBlockValues * part,
                                                   lowBytesOfValues(bytes, kBlockValues * part, kBlockValues),
                                                   TransferChunk::OwnChunk);
            result != kOk)
            return result;
    }
    // No other page follows whose entry would program this one, so without this call the list
    // would stay in buffer 1.
    return page.finish();
}

} // namespace korvo
