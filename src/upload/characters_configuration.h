#pragma once

#include "commands/result.h"
#include "upload/upload_target.h"
#include "commands/flash_map.h"
#include "upload/character_area.h"

#include <string>
#include <vector>

namespace korvo {



// Replaces character bitmaps of the display font from character files, in
// the given order (each file: byte 0 page, byte 1 slot, bytes 2..9 the
// bitmap; more bytes are ignored), keeping the pages' other characters.
// Characters of one page that follow each other are written into the page
// together and the page is programmed once. Returns kBadDataFile (after a box naming
// the file) when a file is missing, unreadable or shorter than 10 bytes, or
// names a place outside the character area (the characters before it are
// written), otherwise kOk or the failing request's
// result (the page being built is then not programmed). Shows no status.
Result UploadCharacters(const UploadTarget& target, const std::vector<std::string>& paths);

// Reads the handheld's configuration record, sets its bytes 8, 9, 10 to
// 0, 1, 0, writes it back (the rest of the page keeps its content) and reads
// it back. Status "neue Konfiguration". Returns kOk only when the record
// read back as written; kConfigurationNotVerified after a box when the reads before the change did not
// agree (nothing is written) or the read-back differed; otherwise the failing
// request's result.
Result WriteNewConfiguration(const UploadTarget& target);

} // namespace korvo
