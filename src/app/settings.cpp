#include "app/settings.h"

#include "text/bounded_file.h"
#include "text/number_text.h"
#include "text/text_file.h"
#include "text/utf8_path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace korvo {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A whole number written with a fraction of zeros ("3.0", " 3.00 ").
bool parseWholeNumberWithZeroFraction(const std::string& text, long long& value)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return false;
    std::size_t end = point + 1;
    while (end < text.size() && text[end] == '0')
        ++end;
    if (end < text.size() && text.find_first_not_of(' ', end) != std::string::npos)
        return false;
    // "3." and ".0" alone are no numbers of this form.
    return point > 0 && end > point + 1 && parseWholeNumber(text.substr(0, point), value);
}

// A value that reads as a number is held and written as that number: "3",
// " 3 " and "3.0" are interface type 3. A number with a fraction stays as it
// was written; it matches no interface type.
std::string normaliseNumber(const std::string& text)
{
    long long value = 0;
    if (parseWholeNumber(text, value))
        return std::to_string(value);
    if (parseWholeNumberWithZeroFraction(text, value))
        return std::to_string(value);
    return text;
}

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

void removeQuietly(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove(pathFromUtf8(path), error);
}

// The per-user folder that holds the settings folder: %APPDATA% on Windows,
// $XDG_CONFIG_HOME or ~/.config elsewhere; empty when the environment names none.
std::filesystem::path userConfigurationBase()
{
#ifdef _WIN32
    // The wide environment: a user name with umlauts is in it.
    if (const wchar_t* appData = ::_wgetenv(L"APPDATA"); appData && *appData)
        return std::filesystem::path(appData);
#else
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config";
#endif
    return {};
}

} // namespace

int Settings::interfaceTypeNumber() const
{
    long long value = 0;
    if (!parseWholeNumber(InterfaceType, value))
        return 0;
    return (value >= 1 && value <= 3) ? static_cast<int>(value) : 0;
}

Settings ReadSettingsFile(const std::string& path)
{
    Settings settings;
    // Three lines are all that is read, so that is the bound.
    constexpr std::size_t kSettingsBytes = 3 * (kMaxTextLineBytes + 2);
    std::string bytes;
    bool cut = false;
    if (!readTextFile(path, kSettingsBytes, bytes, cut))
        return settings;
    // An editor may have saved the file with a UTF-8 byte-order mark.
    if (bytes.rfind(kUtf8ByteOrderMark, 0) == 0)
        bytes.erase(0, kUtf8ByteOrderMark.size());
    const auto lines = splitTextLines(bytes, cut);
    // A malformed (overlong) line holds no value.
    const auto value = [&lines](std::size_t i) { return i < lines.size() ? trimBlanks(lines[i].text) : std::string(); };
    settings.UpdateFile = value(0);
    settings.InterfaceType = normaliseNumber(value(1));
    settings.ComPortNr = normaliseNumber(value(2));
    return settings;
}

bool WriteSettingsFile(const std::string& path, const Settings& settings)
{
    // The file holds one value a line: a value with a line break would shift
    // the lines after it.
    if (!settingsCanBeWritten(settings))
        return false;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(pathFromUtf8(temporary), std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file << settings.UpdateFile << "\r\n"
             << normaliseNumber(settings.InterfaceType) << "\r\n"
             << normaliseNumber(settings.ComPortNr) << "\r\n";
        file.flush();
        if (!file) {
            file.close();
            removeQuietly(temporary);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(pathFromUtf8(temporary), pathFromUtf8(path), error);
    if (error) {
        removeQuietly(temporary);
        return false;
    }
    return true;
}

bool settingsCanBeWritten(const Settings& settings)
{
    return !hasLineBreak(settings.UpdateFile) && !hasLineBreak(settings.InterfaceType) &&
           !hasLineBreak(settings.ComPortNr);
}

std::string settingsFolder(const std::string& programFolder)
{
    namespace fs = std::filesystem;
    std::error_code error;
#ifdef _WIN32
    // Programs on Windows are unpacked anywhere; only a folder that refuses
    // writing (C:\Program Files) sends the settings to the user's folder.
    const bool installed = false;
#else
    // An installed program (in a "bin" folder) keeps its settings per user,
    // also where that folder happens to be writable.
    const bool installed = fs::path(programFolder).filename() == "bin";
#endif
    const fs::path probe = pathFromUtf8(programFolder) / ".korvoupd-write-test";
    if (!installed) {
        std::ofstream file(probe, std::ios::binary);
        if (file) {
            file.close();
            fs::remove(probe, error);
            return programFolder;
        }
    }
    const fs::path base = userConfigurationBase();
    if (base.empty())
        return programFolder;
    const fs::path folder = base / "korvoupd";
    fs::create_directories(folder, error);
    return utf8FromPath(folder);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

} // namespace korvo
