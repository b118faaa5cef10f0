#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvo {

// Package files were made on Windows in its Western code page; inside the
// program every text is UTF-8.
std::string fromWindows1252(const std::string& bytes);
// UTF-8 to Windows-1252 single-byte codes; characters it has no code for
// become "?".
std::vector<std::uint8_t> toWindows1252(const std::string& utf8);

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// Splits UTF-8 text into its characters (each a UTF-8 string). Malformed
// bytes are taken one by one.
std::vector<std::string> utf8Characters(const std::string& utf8);

} // namespace korvo
