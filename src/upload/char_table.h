#pragma once

#include <array>
#include <span>
#include <string>

namespace korvo {

// The handheld's display has its own one-byte character set: codes 0..52 are
// digits, upper-case letters with Ä Ö Ü, the blank and a few signs; every code
// above 52 shows "&". Texts inside the program are UTF-8; a "character" is one
// UTF-8 character.

constexpr int kCharTableSize = 256;
constexpr int kHighestCharCode = 52;
// Replaces every character that has no code of its own.
constexpr int kBlankCode = 39;

// Fills the table. The table is also filled on first use, so calling this at
// start-up only makes that moment explicit; calling it again changes nothing.
void InitCharTable();

// Code -> character (one UTF-8 character) for codes 0..255.
const std::array<std::string, kCharTableSize>& CharTable();
// The highest code with a character of its own (52).
int CharCount();

// The code of one character: exact, case-sensitive lookup over codes
// 0..CharCount(); 39 (blank) when the character has none ("&" included).
int CharToCode(const std::string& character);

// Upper-cases a..z and ä, ö, ü (to Ä, Ö, Ü); everything else stays as it is.
// Independent of any locale.
std::string UpperCaseText(const std::string& text);

// Writes exactly `length` codes for the upper-cased `text` into
// buffer[start .. start + length - 1]: a shorter text is padded with blanks,
// characters beyond `length` are ignored. Positions outside the buffer are
// not written.
void TextToCodes(const std::string& text, std::span<int> buffer, int start, int length);

// Decodes buffer[start .. start + count - 1] into text, one table character a
// code (texts read from the handheld's flash). A count of 0 or less gives "".
// A value outside 0..255 decodes as "&", like every code without a character;
// positions outside the buffer end the text.
std::string CodesToText(std::span<const int> buffer, int start, int count);

} // namespace korvo
