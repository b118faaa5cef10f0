#pragma once

#include "commands/flash_map.h"
#include "commands/result.h"
#include "upload/upload_target.h"

#include <string>

namespace korvo {

class PageGroup;

constexpr int kMaxTextLength = 21;

// Loads a language text file (one "NN: text" line per text, NN hexadecimal;
// read by ReadLanguageFile) into the texts of `language` (0..10), in file
// order; the texts of one page that follow each other are written into the
// page together and the page is programmed once. A malformed line shows a box
// naming the file and ends this file with kOk (the texts before it are
// written), so the upload goes on. Returns kBadDataFile (after a box) when the file
// cannot be read, or the result of the first failing request (the page being
// built is then not programmed).
Result UploadLanguageFile(const UploadTarget& target, const std::string& path, int language);

// Writes one text record, length byte `length`, the display codes of `text`
// and 0xFF in the rest, into the flash chip's buffer as part of its page in
// `page`; the page's other records keep their contents unless `fillsPage`
// (the texts written into the page with it fill it, so it is not copied
// first). Returns kOk or the failing request's result.
Result WriteLanguageText(const UploadTarget& target, PageGroup& page, int language, int number, const std::string& text,
                         int length, bool fillsPage = false);

} // namespace korvo
