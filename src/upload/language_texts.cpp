#include "platform/user_interface.h"
#include "upload/language_texts.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "upload/char_table.h"
#include "upload/data_blocks.h"
#include "upload/data_file.h"
#include "upload/language_file.h"
#include "upload/page_group.h"

#include <vector>

namespace korvo {

namespace {

constexpr int kTextsPerPage = kFlashPageSize / kTextRecordBytes;

} // namespace

Result UploadLanguageFile(const UploadTarget& target, const std::string& path, int language)
{
    LanguageFile file;
    if (!ReadLanguageFile(target.ui, path, file))
        return kBadDataFile;

    PageGroup page(target, "Sprache " + languageName(language), "language " + std::to_string(language));
    const int count = static_cast<int>(file.texts.size());
    for (int done = 0; done < count; ++done) {
        const auto& entry = file.texts[static_cast<std::size_t>(done)];
        target.ui.reportProgress({RunPhase::Language, language, done, count});
        if (const Result result = WriteLanguageText(target, page, language, entry.number, entry.text, entry.length); result != kOk)
            return result;
    }
    // The lines before the malformed one are written; the upload goes on.
    if (const Result result = page.finish(); result != kOk)
        return result;
    if (file.malformed)
        target.ui.messageBox(path + "\r" + "Falsche Dateiformat!", "Fehler!", Buttons::Ok, Icon::Critical);
    return kOk;
}

Result WriteLanguageText(const UploadTarget& target, PageGroup& page, int language, int number, const std::string& text,
                         int length)
{
    target.ui.setStatus("Sprache:" + std::to_string(language) + " Txt:" + std::to_string(number));

    const int pageAddress = kTextAreaStart + language * kLanguageAreaBytes + (number / kTextsPerPage) * kFlashPageSize;
    const int pagePosition = (number % kTextsPerPage) * kTextRecordBytes;
    const auto place = target.loader.failures().at("language " + std::to_string(language) + ", text " +
                                                   std::to_string(number) + ", page " + flashAddressText(pageAddress));

    if (const Result result = page.enterPage(pageAddress); result != kOk)
        return result;

    // The length byte, then the codes; the record's rest is what the buffer holds.
    std::vector<int> codes(static_cast<std::size_t>(length));
    TextToCodes(text, codes, 0, length);
    std::vector<std::uint8_t> record{static_cast<std::uint8_t>(length)};
    for (const int code : codes)
        record.push_back(static_cast<std::uint8_t>(code));

    if (const Result result = page.writeRecord(pagePosition, record, TransferChunk::Last, kTextRecordBytes); result != kOk)
        return result;
    return page.recordWritten();
}

} // namespace korvo
