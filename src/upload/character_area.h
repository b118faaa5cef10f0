#pragma once

#include "commands/flash_map.h"

namespace korvo {

// Where the display font's characters lie in the handheld's flash.
constexpr int kCharacterFileBytes = 10;      // page, slot, 8 bitmap bytes
// The character area fills the rest of the 64 KiB flash block that the turnout
// symbols begin: 32 pages of 64 characters.
constexpr int kCharacterAreaPages = 32;
constexpr int kCharactersPerPage = 64;

// True when page and slot of a character file name a place inside the
// character area.
constexpr bool characterInsideArea(int page, int slot)
{
    return page >= 0 && page < kCharacterAreaPages && slot >= 0 && slot < kCharactersPerPage;
}

// Flash address of a character.
constexpr int characterAddress(int page, int slot)
{
    return kCharacterAreaStart + page * 512 + slot * 8;
}

} // namespace korvo
