/*
 * Works out, without sending anything to the handheld, which bytes a package's data files put at
 * which flash addresses. ExpectedDataBlocks walks the files in upload order and hands each one to
 * languagePieces or binaryPieces, which turn it into pieces of address and bytes. A file that
 * fails marks only its own block unreadable, and the walk goes on with the next file.
 */
#include "upload/expected_data.h"

#include "commands/flash_map.h"
#include "package/package_path.h"
#include "upload/char_table.h"
#include "upload/character_area.h"
#include "upload/data_blocks.h"
#include "upload/data_file.h"
#include "upload/language_file.h"
#include "upload/symbol_data.h"

namespace korvo {

namespace {


bool languagePieces(UserInterface& ui, const std::string& path, int language, std::vector<FlashPiece>& pieces)
{
    LanguageFile file;
    if (!ReadLanguageFile(ui, path, file))
        return false;
    for (const auto& entry : file.texts) {
        std::vector<int> codes(static_cast<std::size_t>(entry.length));
        TextToCodes(entry.text, codes, 0, entry.length);
        // The piece stops after the last code: the text "AB" gives three bytes, the length 2 and
        // two codes.
        FlashPiece piece{textRecordAddress(language, entry.number), {static_cast<std::uint8_t>(entry.length)}};
        for (const int code : codes)
            piece.bytes.push_back(static_cast<std::uint8_t>(code));
        pieces.push_back(std::move(piece));
    }
    return true;
}

// Adds the one piece of a binary block. ReadDataFile has to succeed first, because the cases index
// `bytes` without checking its size.
bool binaryPieces(UserInterface& ui, const DataBlockFile& data, const std::string& path, std::vector<FlashPiece>& pieces)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(ui, path, minimumFileBytes(data.block), bytes))
        return false;
    switch (data.block) {
    case DataBlock::TurnoutSymbols:
        pieces.push_back({kSymbolAreaStart, lowBytesOfValues(bytes, 0, 2 * kSymbolCount * kSymbolHalfBytes)});
        break;
    case DataBlock::SymbolAssignment:
        pieces.push_back({kAssignmentAreaStart, lowBytesOfValues(bytes, 0, kAssignmentValuesWritten)});
        break;
    case DataBlock::TurnoutList:
        pieces.push_back({kTurnoutListPage + kTurnoutListPosition, lowBytesOfValues(bytes, 0, kTurnoutListValues)});
        break;
    case DataBlock::Character:
        // The first two bytes give the character's place, so they are checked before an address is
        // made from them.
        if (!characterInsideArea(bytes[0], bytes[1])) {
            ShowDataFileError(ui, path);
            return false;
        }
        // Character files hold plain bytes, not 16-bit values: the bitmap is taken unchanged from
        // index 2 on.
        pieces.push_back({characterAddress(bytes[0], bytes[1]),
                          std::vector<std::uint8_t>(bytes.begin() + 2, bytes.begin() + 2 + kCharacterBytes)});
        break;
    case DataBlock::Language:
        break;
    }
    return true;
}

} // namespace

std::vector<ExpectedBlock> ExpectedDataBlocks(UserInterface& ui, const PackageIndex& package)
{
    std::vector<ExpectedBlock> blocks;
    for (const auto& data : packageDataFiles(package)) {
        ExpectedBlock block{dataBlockName(data), {}, true};
        const PackageFile file = packageFile(package.PackageFolder, data.name);
        if (!file.inside) {
            ShowDataFileError(ui, file.path);
            block.readable = false;
        } else if (data.block == DataBlock::Language) {
            block.readable = languagePieces(ui, file.path, data.language, block.pieces);
        } else {
            block.readable = binaryPieces(ui, data, file.path, block.pieces);
        }
        // A block that failed is listed too, with no pieces.
        blocks.push_back(std::move(block));
    }
    return blocks;
}

} // namespace korvo
