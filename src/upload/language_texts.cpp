#include "upload/language_texts.h"

#include "text/windows1252.h"
#include "commands/buffer_write.h"
#include "platform/user_interface.h"
#include "upload/char_table.h"
#include "upload/data_file.h"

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

Result UploadLanguageFile(BootLoader& loader, UserInterface& ui, const std::string& path, int language)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(ui, path, 0, bytes))
        return kBadDataFile;

    for (const auto& line : textLines(bytes)) {
        const auto characters = utf8Characters(line);
        if (characters.size() < 3 || characters[2] != ":") {
            ui.messageBox(path + "\r" + "Falsche Dateiformat!", "Fehler!", Buttons::Ok, Icon::Critical);
            return kOk;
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

        if (const Result result = WriteLanguageText(loader, ui, language, number, text, length))
            return result;
    }
    return kOk;
}

Result WriteLanguageText(BootLoader& loader, UserInterface& ui, int language, int number, const std::string& text,
                         int length)
{
    ui.setStatus("Sprache:" + std::to_string(language) + " Txt:" + std::to_string(number));

    const int pageAddress = kTextAreaStart + language * kLanguageAreaBytes + (number / kTextsPerPage) * kFlashPageSize;
    const int pagePosition = (number % kTextsPerPage) * kTextRecordBytes;
    loader.failures().setPlace("language " + std::to_string(language) + ", text " + std::to_string(number) +
                               ", page " + flashAddressText(pageAddress));

    // The page's other fifteen records come along through the buffer.
    if (const Result result = loader.move_spibuf_to_buf1(pageAddress))
        return result;

    auto& devData = loader.DevData();
    putBufferWriteHeader(devData, pagePosition);
    devData[kRecordEntry] = length;
    std::vector<int> codes(static_cast<std::size_t>(length));
    TextToCodes(text, codes, 0, length);
    for (int i = 0; i < length; ++i)
        devData[kRecordEntry + 1 + i] = static_cast<std::uint8_t>(codes[static_cast<std::size_t>(i)]);

    if (const Result result = sendBufferWrite(loader, 20, kRecordTransferBytes))
        return result;
    return loader.write_buf1_to_flash(pageAddress);
}

} // namespace korvo
