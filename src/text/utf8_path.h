#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvo {

// Names of files are UTF-8 everywhere in the program. On Windows a narrow
// name would go through the ANSI code page, so a folder such as
// C:\Users\Jürgen would not be found; these convert through the wide names
// instead, and are the identity elsewhere.
std::filesystem::path pathFromUtf8(std::string_view name);
std::string utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 name (`mode` as for fopen, ASCII).
std::FILE* openFileUtf8(const std::string& name, const char* mode);

// Windows takes "\" and "/" alike; so do names the program is given there.
bool isPathSeparator(char c);

} // namespace korvo
