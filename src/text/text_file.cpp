/*
 * Turns the raw bytes of a text file into UTF-8 lines. Detection looks for a byte-order mark first
 * and otherwise tests the bytes as strict UTF-8; decoding then drops the mark and converts or
 * repairs the rest. Splitting must come after decoding, because in UTF-16 a line end is two bytes
 * wide. The functions share no state and return copies, so the input need only live for the call.
 */
#include "text/text_file.h"

#include "text/windows1252.h"

#include <cstdint>

namespace korvo {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at `i` (shortest form, no
// surrogates, at most U+10FFFF), or 0 when there is none.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i)
{
    // There is no bounds check here: `i` must lie inside the text, and later bytes are read only
    // after the length test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // These bounds apply to the second byte only; some lead bytes narrow them.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A second byte below A0 would encode a value under U+0800, which fits in two bytes.
        if (lead == 0xE0)
            low = 0xA0;
        // ED followed by A0 or more would give a surrogate, U+D800 to U+DFFF.
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // A second byte below 90 would encode a value under U+10000, which fits in three bytes.
        if (lead == 0xF0)
            low = 0x90;
        // F4 followed by 90 or more would exceed U+10FFFF.
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Valid UTF-8 with at least one character outside ASCII.
bool isUtf8BeyondAscii(std::string_view text)
{
    bool beyondAscii = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceAt(text, i);
        // One malformed sequence rejects the whole text. A Windows-1252 "ü" (FC) is no UTF-8 lead
        // byte, so such a file is not mistaken for UTF-8.
        if (length == 0)
            return false;
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    return beyondAscii;
}

// Copies well-formed sequences and replaces each byte that starts none. A cut-off E2 82 at the end
// therefore gives two U+FFFD, one per byte.
std::string utf8Repaired(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceAt(text, i);
        if (length == 0) {
            appendUtf8(out, kReplacement);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian)
{
    const auto unitAt = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        // The `i + 3` test makes sure a complete second unit follows before it is read.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // U+1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                // Together with the loop's own step this passes over both units of the pair.
                i += 2;
                continue;
            }
        }
        // Only the unpaired surrogate is replaced; the unit after it is decoded on its own in the
        // next round.
        appendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
    }
    if (i < bytes.size()) // an odd byte at the end
        appendUtf8(out, kReplacement);
    return out;
}

} // namespace

TextEncoding detectTextEncoding(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Mark))
        return TextEncoding::Utf8WithMark;
    if (bytes.starts_with(kUtf16LittleEndianMark))
        return TextEncoding::Utf16LittleEndian;
    if (bytes.starts_with(kUtf16BigEndianMark))
        return TextEncoding::Utf16BigEndian;
    // Pure ASCII is reported as Windows1252, which is harmless because its bytes decode to the
    // same text either way.
    return isUtf8BeyondAscii(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

std::string decodeText(std::string_view bytes)
{
    switch (detectTextEncoding(bytes)) {
    case TextEncoding::Utf8WithMark:
        return utf8Repaired(bytes.substr(kUtf8Mark.size()));
    case TextEncoding::Utf16LittleEndian:
        return fromUtf16(bytes.substr(kUtf16LittleEndianMark.size()), false);
    case TextEncoding::Utf16BigEndian:
        return fromUtf16(bytes.substr(kUtf16BigEndianMark.size()), true);
    case TextEncoding::Utf8:
        // Detection has already checked every sequence, so no repair is needed.
        return std::string(bytes);
    case TextEncoding::Windows1252:
        break;
    }
    return fromWindows1252(std::string(bytes));
}

std::vector<TextLine> splitTextLines(std::string_view text, bool cut)
{
    std::vector<TextLine> lines;
    TextLine line;
    const auto endLine = [&] {
        lines.push_back(std::move(line));
        // A moved-from string has unspecified content, so the line is reset; this also clears
        // `tooLong`.
        line = TextLine{};
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // The LF of a CR LF pair is skipped here, or it would end a second, empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endLine();
        } else if (!line.tooLong) {
            // A line of exactly kMaxTextLineBytes is kept. One more byte empties it, and the rest
            // is ignored up to the next line end.
            if (line.text.size() < kMaxTextLineBytes) {
                line.text += c;
            } else {
                line.tooLong = true;
                line.text.clear();
            }
        }
    }
    // The bound may fall right after a line end, so a line is added even when nothing was
    // collected: "a\n" with `cut` gives "a" and an empty line marked tooLong.
    if (cut) {
        line.tooLong = true;
        line.text.clear();
        endLine();
    } else if (!line.text.empty() || line.tooLong) {
        endLine();
    }
    return lines;
}

std::vector<TextLine> textFileLines(std::string_view bytes, bool cut)
{
    return splitTextLines(decodeText(bytes), cut);
}

std::string trimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // A non-blank character was found above, so this search succeeds too.
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace korvo
