#pragma once

#include "flashing/firmware_transfer.h"  // the configuration record's place and size
#include "upload/character_area.h"

#include <string>
#include <vector>

namespace korvo {

class Context;


// Replaces character bitmaps of the display font from character files, in
// the given order (each file: byte 0 page, byte 1 slot, bytes 2..9 the
// bitmap; more bytes are ignored), keeping the pages' other characters.
// Characters of one page that follow each other are written into the page
// together and the page is programmed once. Returns 99 (after a box naming the
// file) when a file is missing, unreadable or shorter than 10 bytes, or
// names a place outside the character area (the characters before it are
// written), otherwise 0 or the failing request's
// result (the page being built is then not programmed). Shows no status.
int UploadCharacters(Context& ctx, const std::vector<std::string>& paths);

// Result when the configuration record could not be read reliably before
// the change or did not read back as written.
constexpr int kConfigurationNotVerified = 99;

// Reads the handheld's configuration record, sets its bytes 8, 9, 10 to
// 0, 1, 0, writes it back (the rest of the page keeps its content) and reads
// it back. Status "neue Konfiguration". Returns 0 only when the record read
// back as written; 99 after a box when the reads before the change did not
// agree (nothing is written) or the read-back differed; otherwise the failing
// request's result.
int WriteNewConfiguration(Context& ctx);

} // namespace korvo
