#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvo {

// A line longer than this is malformed: no reader keeps or uses it.
constexpr std::size_t kMaxTextLineBytes = 64 * 1024;

// How the bytes of a text file (language file, package index) are to be read.
// Package files used to be saved in the Western Windows code page; today's
// editors save UTF-8, with or without byte-order mark, or UTF-16 with one.
enum class TextEncoding { Windows1252, Utf8, Utf8WithMark, Utf16LittleEndian, Utf16BigEndian };

// UTF-8 when the bytes start with its byte-order mark, or when they are valid
// UTF-8 and hold a character outside ASCII; UTF-16 when they start with one of
// its byte-order marks; Windows-1252 otherwise.
TextEncoding detectTextEncoding(std::string_view bytes);

// The bytes as UTF-8 text without any byte-order mark. Malformed sequences of
// a file marked as UTF-8 or UTF-16 become U+FFFD.
std::string decodeText(std::string_view bytes);

struct TextLine {
    std::string text;     // without its line end; empty when tooLong
    bool tooLong = false; // more than kMaxTextLineBytes bytes, or cut off at the file's bound
};

// Splits text into lines ended by CR LF, LF or a lone CR. A last line without
// an end counts; an end of text right after a line end adds no empty line.
// `cut` says the text was cut off at a bound: its last line is then tooLong.
std::vector<TextLine> splitTextLines(std::string_view text, bool cut = false);

// The text without blanks, tabs and line ends at either end.
std::string trimBlanks(const std::string& text);

// decodeText, then splitTextLines. Line lengths count the decoded UTF-8 bytes.
std::vector<TextLine> textFileLines(std::string_view bytes, bool cut = false);

} // namespace korvo
