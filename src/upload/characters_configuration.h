#pragma once

#include "commands/result.h"
#include "commands/flash_map.h"

#include <string>

namespace korvo {

class BootLoader;
class UserInterface;

constexpr int kCharacterFileBytes = 10;         // page, slot, 8 bitmap bytes

// Replaces one character bitmap of the display font from a character file
// (byte 0 page, byte 1 slot, bytes 2..9 the bitmap; more bytes are ignored),
// keeping the page's other characters. Returns kBadDataFile (after a box naming the
// file) when the file is missing, unreadable or shorter than 10 bytes,
// otherwise 0 or the failing request's result. Shows no status.
Result UploadCharacter(BootLoader& loader, UserInterface& ui, const std::string& path);

// Reads the handheld's configuration record, sets its bytes 8, 9, 10 to
// 0, 1, 0 and writes it back; the rest of the page keeps its content.
// Status "neue Konfiguration". Returns 0 or the failing request's result.
Result WriteNewConfiguration(BootLoader& loader, UserInterface& ui);

} // namespace korvo
