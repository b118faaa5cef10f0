#include "upload/language_file.h"

#include "text/bounded_file.h"
#include "text/number_text.h"
#include "text/text_file.h"
#include "text/windows1252.h"
#include "upload/char_table.h"
#include "upload/data_file.h"
#include "upload/language_texts.h"

namespace korvo {

namespace {

// A character of the file is one or more bytes; only a single byte can be a digit.
int hexDigit(const std::string& character) { return character.size() == 1 ? hexDigitValue(character[0]) : -1; }

// The text number in the first two characters; reading stops at the first
// character that is not a hexadecimal digit.
int textNumber(const std::vector<std::string>& characters)
{
    // "1F" gives 1 * 16 + 15 = 31, "7x" stops after the 7 and gives 7. The caller has made sure
    // that both characters exist.
    int number = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const int digit = hexDigit(characters[i]);
        if (digit < 0)
            break;
        number = number * 16 + digit;
    }
    return number;
}

} // namespace

LanguageFile parseLanguageFile(std::string_view bytes, bool cut)
{
    LanguageFile file;
    int lineNumber = 0;
    for (const auto& line : textFileLines(bytes, cut)) {
        ++lineNumber;
        const auto characters = utf8Characters(line.text);
        if (line.tooLong || characters.size() < 3 || characters[2] != ":") {
            file.malformed = true;
            file.malformedLine = lineNumber;
            break;
        }
        LanguageText entry;
        entry.number = textNumber(characters);
        for (std::size_t i = 4; i < characters.size() && entry.length < kMaxTextLength; ++i, ++entry.length)
            entry.text += characters[i];
        entry.text = UpperCaseText(entry.text);
        if (entry.length == 0) {
            entry.text.assign(kMaxTextLength, ' ');
            entry.length = kMaxTextLength;
        }
        file.texts.push_back(std::move(entry));
    }
    return file;
}

bool ReadLanguageFile(UserInterface& ui, const std::string& path, LanguageFile& file)
{
    file = LanguageFile{};
    std::string bytes;
    bool cut = false;
    if (!readTextFile(path, kMaxLanguageFileBytes, bytes, cut)) {
        ShowDataFileError(ui, path);
        return false;
    }
    file = parseLanguageFile(bytes, cut);
    return true;
}

} // namespace korvo
