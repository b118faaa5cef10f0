#pragma once

#include <string>

namespace korvo {

// The program's UTF-8 texts for the wide-character window functions, and back.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

// A box prompt for Windows: the system's texts break lines with a lone
// carriage return (character 13); MessageBoxW wants CR LF.
std::wstring boxTextFromPrompt(const std::string& prompt);

} // namespace korvo
