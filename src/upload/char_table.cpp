/*
 * Translates between UTF-8 text and the display's codes through one table that both directions
 * share. TextToCodes upper-cases the text, splits it into characters and looks each up with
 * CharToCode, while CodesToText indexes the table directly. The way back is therefore not exact:
 * "a" becomes 10 and returns as "A", "&" becomes 39 and returns as a blank.
 */
#include "upload/char_table.h"

#include "text/windows1252.h"

#include <cstddef>

namespace korvo {

namespace {

// `count` is the highest code with a character of its own, not the number of such codes.
struct DisplayCharacters {
    std::array<std::string, kCharTableSize> characters;
    int count = 0;
};

DisplayCharacters buildTable()
{
    DisplayCharacters table;
    std::size_t code = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        table.characters[code++] = std::string(1, digit);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        table.characters[code++] = std::string(1, letter);
    // The order fixes the codes: digits take 0..9 and letters 10..35, so Ä gets 36 and the blank
    // 39, which has to match kBlankCode.
    for (const char* sign : {"Ä", "Ö", "Ü", " ", "+", "-", ".", ":", "/", "=", "_", "?", "<", ">", "^", "|", "]"})
        table.characters[code++] = sign;
    // `code` is 53 here, one past the last sign, which gives 52.
    table.count = static_cast<int>(code) - 1;
    for (; code < table.characters.size(); ++code)
        table.characters[code] = "&";
    return table;
}

// Built once, on first use; never changed afterwards.
const DisplayCharacters& table()
{
    static const DisplayCharacters filled = buildTable();
    return filled;
}

} // namespace

void InitCharTable()
{
    (void)table();
}

const std::array<std::string, kCharTableSize>& CharTable()
{
    return table().characters;
}

int CharCount()
{
    return table().count;
}

int CharToCode(const std::string& character)
{
    const auto& filled = table();
    // Ends at `count` inclusive. Searching further would find "&" at 53 instead of falling back to
    // the blank.
    for (int code = 0; code <= filled.count; ++code) {
        if (filled.characters[static_cast<std::size_t>(code)] == character)
            return code;
    }
    return kBlankCode;
}

std::string UpperCaseText(const std::string& text)
{
    std::string upper;
    upper.reserve(text.size());
    // Goes by whole characters, not bytes, so that the two bytes of an umlaut stay together.
    for (const auto& character : utf8Characters(text)) {
        if (character.size() == 1 && character[0] >= 'a' && character[0] <= 'z')
            upper += static_cast<char>(character[0] - 'a' + 'A');
        else if (character == "ä")
            upper += "Ä";
        else if (character == "ö")
            upper += "Ö";
        else if (character == "ü")
            upper += "Ü";
        else
            upper += character;
    }
    return upper;
}

void TextToCodes(const std::string& text, std::span<int> buffer, int start, int length)
{
    const auto characters = utf8Characters(UpperCaseText(text));
    for (int i = 0; i < length; ++i) {
        // Added in 64 bits, so a start near the int limit cannot overflow.
        const long long position = static_cast<long long>(start) + i;
        // Skips instead of stopping, because a negative start can still reach the buffer: with
        // start -2 and length 5, the third to fifth characters land in positions 0..2.
        if (position < 0 || position >= static_cast<long long>(buffer.size()))
            continue;
        const auto index = static_cast<std::size_t>(i);
        buffer[static_cast<std::size_t>(position)] = index < characters.size() ? CharToCode(characters[index]) : kBlankCode;
    }
}

std::string CodesToText(std::span<const int> buffer, int start, int count)
{
    const auto& characters = CharTable();
    std::string text;
    for (long long position = start; position < static_cast<long long>(start) + count; ++position) {
        // Unlike in TextToCodes, the first position outside ends the loop, so a negative start
        // gives an empty text.
        if (position < 0 || position >= static_cast<long long>(buffer.size()))
            break;
        const int code = buffer[static_cast<std::size_t>(position)];
        text += (code >= 0 && code < kCharTableSize) ? characters[static_cast<std::size_t>(code)] : "&";
    }
    return text;
}

} // namespace korvo
