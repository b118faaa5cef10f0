#pragma once

#include <string>

namespace korvo {

// The three remembered values. `InterfaceType` and `ComPortNr` keep the text
// they were given (a number or any other text); consumers compare the
// interface type numerically through interfaceTypeNumber().
struct Settings {
    std::string UpdateFile;
    std::string InterfaceType;
    std::string ComPortNr;

    // 1, 2 or 3 when the value reads as that number; 0 for empty or other text.
    int interfaceTypeNumber() const;
};

// Reads the three-line settings file (lines end with CR LF, LF or CR). A
// missing, unreadable or short file, or one that is no ordinary file, leaves
// the missing values empty; so does a line longer than kMaxTextLineBytes.
// Blanks around each line are dropped, and a UTF-8 byte-order mark before the
// first line. A line that reads as a whole number ("3", " 3 ", "3.0") is held
// as that number.
Settings ReadSettingsFile(const std::string& path);

// Whether the values fit the file's lines: none of them holds a line break.
bool settingsCanBeWritten(const Settings& settings);

// Writes the three lines (CR LF) by writing a temporary file beside it and
// renaming it over the old one, so an interrupted write keeps the old file.
// Returns false (and leaves the old file) when it cannot be written, also
// when a value holds a line break.
bool WriteSettingsFile(const std::string& path, const Settings& settings);

// Folder of the settings file: the program's own folder when it is writable
// and not an installed program's "bin" folder, otherwise the per-user
// configuration folder (created on demand).
std::string settingsFolder(const std::string& programFolder);

// Joins a folder and a file name with "/".
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace korvo
