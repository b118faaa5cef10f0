#include "platform/user_interface.h"
#include "upload/language_texts.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "upload/char_table.h"
#include "upload/data_blocks.h"
#include "upload/data_file.h"
#include "upload/language_file.h"
#include "upload/page_group.h"

#include <set>
#include <vector>

namespace korvo {

namespace {

constexpr int kTextsPerPage = kFlashPageSize / kTextRecordBytes;
// What an erased flash holds: the bytes of a record after its codes.
constexpr std::uint8_t kErasedByte = 0xFF;

// For each text: whether the texts that follow it into the same page visit
// (those of one page in a row; each on its own when every record is
// programmed by itself) write all 16 records of the page, which is then
// not copied first.
std::vector<bool> fillsItsPage(const LanguageFile& file, bool programEachRecord)
{
    std::vector<bool> fills(file.texts.size(), false);
    for (std::size_t first = 0; first < file.texts.size();) {
        const int page = file.texts[first].number / kTextsPerPage;
        std::size_t end = first + 1;
        while (!programEachRecord && end < file.texts.size() && file.texts[end].number / kTextsPerPage == page)
            ++end;
        std::set<int> records;
        for (std::size_t i = first; i < end; ++i)
            records.insert(file.texts[i].number % kTextsPerPage);
        for (std::size_t i = first; i < end; ++i)
            fills[i] = static_cast<int>(records.size()) == kTextsPerPage;
        first = end;
    }
    return fills;
}

} // namespace

Result UploadLanguageFile(const UploadTarget& target, const std::string& path, int language)
{
    LanguageFile file;
    if (!ReadLanguageFile(target.ui, path, file))
        return kBadDataFile;

    PageGroup page(target, "Sprache " + languageName(language), "Sprache " + languageName(language));
    page.joinConsecutiveRecords();
    const std::vector<bool> fills = fillsItsPage(file, target.programEachRecord);
    const int count = static_cast<int>(file.texts.size());
    for (std::size_t i = 0; i < file.texts.size(); ++i) {
        const auto& entry = file.texts[i];
        target.ui.reportProgress({RunPhase::Language, language, static_cast<int>(i), count});
        if (const Result result =
                WriteLanguageText(target, page, language, entry.number, entry.text, entry.length, fills[i]);
            result != kOk)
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
                         int length, bool fillsPage)
{
    target.ui.setStatus("Sprache:" + std::to_string(language) + " Txt:" + std::to_string(number));

    const int pageAddress = kTextAreaStart + language * kLanguageAreaBytes + (number / kTextsPerPage) * kFlashPageSize;
    const int pagePosition = (number % kTextsPerPage) * kTextRecordBytes;
    const auto place = target.loader.failures().at("Sprache " + languageName(language) + ", Text " +
                                                   std::to_string(number) + ", Seite " + flashAddressText(pageAddress));

    if (const Result result = page.enterPage(pageAddress, !fillsPage); result != kOk)
        return result;

    // The length byte, then the codes; the record's rest is sent as the
    // erased flash holds it, so that a page of the same texts is the same page.
    std::vector<int> codes(static_cast<std::size_t>(length));
    TextToCodes(text, codes, 0, length);
    std::vector<std::uint8_t> record(kTextRecordBytes, kErasedByte);
    record[0] = static_cast<std::uint8_t>(length);
    for (std::size_t k = 0; k < codes.size() && k + 1 < record.size(); ++k)
        record[k + 1] = static_cast<std::uint8_t>(codes[k]);

    if (const Result result = page.writeRecord(pagePosition, record); result != kOk)
        return result;
    return page.recordWritten();
}

} // namespace korvo
