#pragma once

#include "upload/character_area.h"

#include <string>

namespace korvo {

class Context;

constexpr int kConfigurationRecord = 0x3F0000;  // start of its page
constexpr int kConfigurationRecordBytes = 128;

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
