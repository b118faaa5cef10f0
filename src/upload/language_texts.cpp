#include "upload/language_texts.h"

#include "app/context.h"
#include "app/windows1252.h"
#include "loconet/buffer_write.h"
#include "upload/char_table.h"
#include "upload/data_file.h"
#include "upload/page_group.h"

#include <cstdint>
#include <vector>

namespace korvo {

namespace {

constexpr int kTextsPerPage = kFlashPageSize / kTextRecordBytes;
constexpr int kRecordEntry = kBufferWriteHeaderBytes;  // length byte, then the codes
constexpr int kRecordTransferBytes = kBufferWriteHeaderBytes + kTextRecordBytes;

// The file's lines, each ended by LF or CR LF; a last line without an end
// counts too, an end of file right after a line end adds no empty line.
std::vector<std::string> textLines(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (const auto byte : bytes) {
        if (byte == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(fromWindows1252(line));
            line.clear();
        } else {
            line += static_cast<char>(byte);
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r')
            line.pop_back();
        lines.push_back(fromWindows1252(line));
    }
    return lines;
}

int hexDigit(const std::string& character)
{
    if (character.size() != 1)
        return -1;
    const char c = character[0];
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The text number in the first two characters; reading stops at the first
// character that is not a hexadecimal digit.
int textNumber(const std::vector<std::string>& characters)
{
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

int UploadLanguageFile(Context& ctx, const std::string& path, int language)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(ctx, path, 0, bytes))
        return kDataFileError;

    PageGroup page(ctx, ctx.device.ProgramEachRecord);
    for (const auto& line : textLines(bytes)) {
        const auto characters = utf8Characters(line);
        if (characters.size() < 3 || characters[2] != ":") {
            // The texts before the malformed line are written all the same.
            if (const int result = page.finish())
                return result;
            ctx.ui.messageBox(path + "\r" + "Falsche Dateiformat!", "Fehler!", Buttons::Ok, Icon::Critical);
            return 0;
        }
        const int number = textNumber(characters);

        std::string text;
        int length = 0;
        for (std::size_t i = 4; i < characters.size() && length < kMaxTextLength; ++i, ++length)
            text += characters[i];
        text = UpperCaseText(text);
        if (length == 0) {
            text.assign(kMaxTextLength, ' ');
            length = kMaxTextLength;
        }

        if (const int result = WriteLanguageText(ctx, page, language, number, text, length))
            return result;
    }
    return page.finish();
}

int WriteLanguageText(Context& ctx, PageGroup& page, int language, int number, const std::string& text, int length)
{
    ctx.ui.setStatus("Sprache:" + std::to_string(language) + " Txt:" + std::to_string(number));

    const int pageAddress = kTextAreaStart + language * kLanguageAreaBytes + (number / kTextsPerPage) * kFlashPageSize;
    const int pagePosition = (number % kTextsPerPage) * kTextRecordBytes;

    if (const int result = page.enterPage(pageAddress))
        return result;

    auto& devData = ctx.DevData();
    putBufferWriteHeader(devData, pagePosition);
    devData[kRecordEntry] = length;
    TextToCodes(text, devData, kRecordEntry + 1, length);

    if (const int result = sendBufferWrite(ctx, 20, kRecordTransferBytes))
        return result;
    return page.recordWritten();
}

} // namespace korvo
