#pragma once

#include <string>

namespace korvo {

class Context;

constexpr int kCharacterAreaStart = 0xFC000;    // page × 512 + slot × 8
constexpr int kCharacterFileBytes = 10;         // page, slot, 8 bitmap bytes
// The character area fills the rest of the 64 KiB flash block that the turnout
// symbols begin: 32 pages of 64 characters.
constexpr int kCharacterAreaPages = 32;
constexpr int kCharactersPerPage = 64;
constexpr int kConfigurationRecord = 0x3F0000;  // start of its page
constexpr int kConfigurationRecordBytes = 128;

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

// Replaces one character bitmap of the display font from a character file
// (byte 0 page, byte 1 slot, bytes 2..9 the bitmap; more bytes are ignored),
// keeping the page's other characters. Returns 99 (after a box naming the
// file) when the file is missing, unreadable or shorter than 10 bytes, or
// names a place outside the character area; otherwise 0 or the failing
// request's result. Shows no status.
int UploadCharacter(Context& ctx, const std::string& path);

// Reads the handheld's configuration record, sets its bytes 8, 9, 10 to
// 0, 1, 0 and writes it back; the rest of the page keeps its content.
// Status "neue Konfiguration". Returns 0 or the failing request's result.
int WriteNewConfiguration(Context& ctx);

} // namespace korvo
