/*
 * Converts file names between UTF-8 strings and filesystem paths, and opens files by UTF-8 name.
 * The char8_t types tell std::filesystem that the bytes are UTF-8, whatever the platform's narrow
 * encoding is.
 */
#include "text/utf8_path.h"

namespace korvo {

std::filesystem::path pathFromUtf8(std::string_view name)
{
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::FILE* openFileUtf8(const std::string& name, const char* mode)
{
#ifdef _WIN32
    // Widening character by character is enough because the mode is ASCII.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(pathFromUtf8(name).c_str(), wideMode.c_str());
#else
    return std::fopen(name.c_str(), mode);
#endif
}

bool isPathSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

} // namespace korvo
