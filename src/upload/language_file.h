#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvo {

class UserInterface;

// A language file holds at most 256 short lines; one is read up to this bound.
constexpr std::size_t kMaxLanguageFileBytes = 1024 * 1024;

// One well-formed line of a language file.
struct LanguageText {
    int number = 0;   // 0..255
    std::string text; // upper case, at most 21 characters (UTF-8); 21 blanks for an empty text
    int length = 0;   // number of characters of `text`, 1..21
};

// What a language file says, in file order.
struct LanguageFile {
    std::vector<LanguageText> texts; // the well-formed lines before the first malformed one
    bool malformed = false;          // a malformed line ended the file
    int malformedLine = 0;           // its number, counted from 1
};

// Parses the bytes of a language file: Windows-1252, UTF-8 or UTF-16 (see
// decodeText), lines ended by CR LF, LF or a lone CR. Each line is "NN: text"
// with NN two hexadecimal digits (reading the number stops at the first other
// character; none gives 0), ":" as third character, the fourth ignored. A line
// without ":" in third place, or longer than kMaxTextLineBytes, is malformed
// and ends the file; so does what stands at the bound of a file `cut` there.
LanguageFile parseLanguageFile(std::string_view bytes, bool cut = false);

// Reads and parses the language file at `path`. Shows the data-file box and
// returns false when it is missing or no ordinary file.
bool ReadLanguageFile(UserInterface& ui, const std::string& path, LanguageFile& file);

} // namespace korvo
