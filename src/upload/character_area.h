#pragma once

#include "commands/flash_map.h"

namespace korvo {

// Where the display font's characters lie in the handheld's flash.
constexpr int kCharacterFileBytes = 10; // page, slot, 8 bitmap bytes

// True when page and slot of a character file name a place inside the
// character area.
constexpr bool characterInsideArea(int page, int slot)
{
    return page >= 0 && page < kCharacterAreaPages && slot >= 0 && slot < kCharactersPerPage;
}

} // namespace korvo
