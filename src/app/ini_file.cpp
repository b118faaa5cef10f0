/*
 * Reads the file in one piece, splits it into lines and hands the pairs to the callback in file
 * order, with one flag tracking whether the wanted section is open.
 */
#include "app/ini_file.h"

#include "text/bounded_file.h"
#include "text/text_file.h"

namespace korvo {


void forEachIniValue(const std::string& path, const std::string& section, std::size_t maxBytes,
                     const std::function<void(const std::string& key, const std::string& value)>& take)
{
    std::string bytes;
    bool cut = false;
    if (!readTextFile(path, maxBytes, bytes, cut))
        return;
    bool inSection = false;
    for (const auto& textLine : splitTextLines(bytes, cut)) {
        if (textLine.tooLong)
            continue;
        const std::string line = trimBlanks(textLine.text);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // Compared whole, brackets and case included; a section that appears twice is
            // delivered both times.
            inSection = line == section;
            continue;
        }
        const auto equals = line.find('=');
        // Split at the first '=', so "a=b=c" gives "a" and "b=c".
        if (inSection && equals != std::string::npos)
            take(trimBlanks(line.substr(0, equals)), trimBlanks(line.substr(equals + 1)));
    }
}

} // namespace korvo
