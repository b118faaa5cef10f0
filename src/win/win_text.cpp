/*
 * Converts between the program's UTF-8 strings and the UTF-16 strings of the wide Windows
 * functions, and brings the line breaks of prompts to CR LF. Both converters call the system
 * twice: once for the length, once to fill a string of that size.
 */
#include "win/win_text.h"

#include <windows.h>

namespace korvo {

std::wstring wideFromUtf8(const std::string& text)
{
    // The system call treats a source length of zero as an error, so empty text is answered before
    // it.
    if (text.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

std::wstring boxTextFromPrompt(const std::string& prompt)
{
    const std::wstring wide = wideFromUtf8(prompt);
    std::wstring text;
    // A lone CR, a lone LF and a CR LF pair each give one CR LF, so a pair is not doubled.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\r') {
            text += L"\r\n";
            if (i + 1 < wide.size() && wide[i + 1] == L'\n')
                ++i;
        } else if (wide[i] == L'\n') {
            text += L"\r\n";
        } else {
            text += wide[i];
        }
    }
    return text;
}

} // namespace korvo
