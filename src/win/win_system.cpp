/*
 * Asks Windows for the command line, the program's path and the user's number format, each in a
 * function that stands alone.
 */
#include "win/win_system.h"

#include "text/utf8_path.h"

#include <windows.h>

#include <shellapi.h>

#include <filesystem>

namespace korvo {

std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    // Item 0 is the program itself and is left out.
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromPath(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

std::string programFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return utf8FromPath(std::filesystem::path(path).parent_path());
}

char decimalSeparator()
{
    wchar_t point[4] = {};
    // The returned length includes the null, so 2 means exactly one character; a longer or
    // non-ASCII separator becomes a point.
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, point, 4) == 2 && point[0] < 0x80)
        return static_cast<char>(point[0]);
    return '.';
}

} // namespace korvo
