/*
 * Converts text between Windows-1252 and UTF-8, and holds the UTF-8 encoder for single code
 * points. Both directions share one table for 0x80..0x9F; outside that range a byte equals its
 * code point. The way back first cuts the text into characters, then decodes each one and looks up
 * its byte.
 */
#include "text/windows1252.h"

namespace korvo {

namespace {

// Code points of 0x80..0x9F in Windows-1252 (0 = not assigned).
constexpr char32_t kHighControlRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Judges by the lead byte alone. A stray continuation byte counts as length 1, and the caller must
// check the bytes that follow.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Expects one piece from utf8Characters, so it is never empty and a longer piece is complete. A
// malformed single byte comes back as its own value.
char32_t decode(const std::string& character)
{
    const auto lead = static_cast<unsigned char>(character[0]);
    const std::size_t length = character.size();
    if (length == 1)
        return lead;
    // The shift leaves the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, and the
    // value grows from 0x2 to 0x82 to 0x20AC.
    char32_t cp = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
    return cp;
}

} // namespace

// Picks the shortest form for the code point. Surrogates are not tested for here; fromUtf16
// replaces unpaired ones before it calls.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string fromWindows1252(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F) {
            const char32_t cp = kHighControlRange[b - 0x80];
            // An unassigned byte such as 0x81 keeps its value and becomes U+0081, so no input byte
            // is dropped.
            appendUtf8(out, cp ? cp : b);
        } else {
            appendUtf8(out, b);
        }
    }
    return out;
}

std::vector<std::string> utf8Characters(const std::string& utf8)
{
    std::vector<std::string> characters;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t length = sequenceLength(static_cast<unsigned char>(utf8[i]));
        // The length is checked first, so the loop below cannot read past the end.
        bool valid = i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        // Falling back to one byte lets the next round start at the following byte, which may
        // begin a valid character.
        if (!valid)
            length = 1;
        characters.push_back(utf8.substr(i, length));
        i += length;
    }
    return characters;
}

std::vector<std::uint8_t> toWindows1252(const std::string& utf8)
{
    std::vector<std::uint8_t> out;
    for (const auto& character : utf8Characters(utf8)) {
        const char32_t cp = decode(character);
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<std::uint8_t>(cp));
            continue;
        }
        std::uint8_t code = '?';
        for (int i = 0; i < 32; ++i) {
            // The table index gives the byte: U+20AC at index 0 becomes 0x80, U+201C at index 19
            // becomes 0x93.
            if (kHighControlRange[i] == cp && cp != 0)
                code = static_cast<std::uint8_t>(0x80 + i);
        }
        out.push_back(code);
    }
    return out;
}

} // namespace korvo
