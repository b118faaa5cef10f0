#pragma once

#include "commands/result.h"
#include "commands/flash_map.h"

#include <string>

namespace korvo {

class BootLoader;
class UserInterface;

constexpr int kMaxTextLength = 21;

// Loads a language text file (Windows-1252, one "NN: text" line per text, NN
// hexadecimal) into the texts of `language` (0..10), line by line in file
// order. A malformed line shows a box naming the file and ends this file with
// result 0, so the upload goes on. Returns kBadDataFile (after a box) when the file
// cannot be read, or the result of the first failing request.
Result UploadLanguageFile(BootLoader& loader, UserInterface& ui, const std::string& path, int language);

// Writes one text record: length byte `length` and the display codes of
// `text`, into its page, keeping the page's other records. Returns 0 when the
// page was programmed, otherwise the failing request's result.
Result WriteLanguageText(BootLoader& loader, UserInterface& ui, int language, int number, const std::string& text,
                         int length);

} // namespace korvo
