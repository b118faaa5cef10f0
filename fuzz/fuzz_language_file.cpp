// Language files of any content and encoding: the reader must neither crash
// nor read past its data, every line it keeps stays within the line bound,
// and every text it hands on is one the handheld can take.
#include "text/text_file.h"
#include "text/windows1252.h"
#include "upload/language_file.h"
#include "upload/language_texts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool cut = (data[0] & 1) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto lines = korvo::textFileLines(bytes, cut);
    for (const auto& line : lines) {
        if (line.text.size() > korvo::kMaxTextLineBytes || (line.tooLong && !line.text.empty()))
            __builtin_trap();
    }
    if (cut && (lines.empty() || !lines.back().tooLong))
        __builtin_trap();

    const korvo::LanguageFile file = korvo::parseLanguageFile(bytes, cut);
    if (file.texts.size() > lines.size() || (cut && !file.malformed))
        __builtin_trap();
    for (const auto& text : file.texts) {
        if (text.number < 0 || text.number > 255 || text.length < 1 || text.length > korvo::kMaxTextLength)
            __builtin_trap();
        if (korvo::utf8Characters(text.text).size() != static_cast<std::size_t>(text.length))
            __builtin_trap();
    }
    return 0;
}
