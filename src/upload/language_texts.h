#pragma once

#include <string>

namespace korvo {

class Context;

constexpr int kTextAreaStart = 0x120000;
constexpr int kLanguageAreaBytes = 0x2000;
constexpr int kTextRecordBytes = 32;
constexpr int kMaxTextLength = 21;

// Flash address of the 32-byte record of text `number` of `language`.
constexpr int textRecordAddress(int language, int number)
{
    return kTextAreaStart + language * kLanguageAreaBytes + number * kTextRecordBytes;
}

// Loads a language text file (one "NN: text" line per text, NN hexadecimal;
// read by ReadLanguageFile) into the texts of `language` (0..10), line by
// line in file order. A malformed line shows a box naming the file and ends this file with
// result 0, so the upload goes on. Returns 99 (after a box) when the file
// cannot be read, or the result of the first failing request.
int UploadLanguageFile(Context& ctx, const std::string& path, int language);

// Writes one text record: length byte `length` and the display codes of
// `text`, into its page, keeping the page's other records. Returns 0 when the
// page was programmed, otherwise the failing request's result.
int WriteLanguageText(Context& ctx, int language, int number, const std::string& text, int length);

} // namespace korvo
