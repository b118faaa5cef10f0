// Turnout-symbol, symbol-assignment, turnout-list and character files of any
// content: the bounded read takes no more than its block uses, a file is used
// only when it holds the whole block, and what the blocks take from it stays
// inside the bytes read and, for a character, inside the character area.
#include "text/bounded_file.h"
#include "scratch_file.h"
#include "upload/character_area.h"
#include "upload/data_blocks.h"
#include "upload/data_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr korvo::DataBlock kBlocks[] = {korvo::DataBlock::TurnoutSymbols, korvo::DataBlock::SymbolAssignment,
                                            korvo::DataBlock::TurnoutList, korvo::DataBlock::Character};
    const korvo::DataBlock block = kBlocks[data[0] % 4];
    // Short inputs stand for files of the block's size with these bytes in front.
    std::vector<std::uint8_t> content(data + 1, data + size);
    if ((data[0] & 0x80) != 0 && content.size() < korvo::minimumFileBytes(block))
        content.resize(korvo::minimumFileBytes(block), 0xA5);
    if (!korvo::fuzz::writeScratch(content.data(), content.size()))
        return 0;

    const std::size_t minimum = korvo::minimumFileBytes(block);
    std::vector<std::uint8_t> bytes;
    if (!korvo::readFileStart(korvo::fuzz::scratchFile(), minimum, bytes))
        __builtin_trap();
    if (bytes.size() > minimum || bytes.size() != std::min(minimum, content.size()))
        __builtin_trap();
    if (!korvo::dataFileFits(block, bytes))
        return 0;

    if (block == korvo::DataBlock::Character) {
        const int address = korvo::characterAddress(bytes[0], bytes[1]);
        if (address < korvo::kCharacterAreaStart ||
            address + 8 > korvo::kCharacterAreaStart + korvo::kCharacterAreaPages * 512 ||
            (address - korvo::kCharacterAreaStart) % 8 != 0)
            __builtin_trap();
        return 0;
    }
    // Every value the block sends must lie inside the bytes read.
    static volatile unsigned sink = 0;
    for (std::size_t value = 0; value < minimum / 2; ++value)
        sink = sink + static_cast<unsigned>(korvo::lowByteOfValue(bytes, value));
    return 0;
}
