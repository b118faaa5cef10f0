#include "upload/language_texts.h"

#include "app/context.h"
#include "loconet/buffer_write.h"
#include "upload/char_table.h"
#include "upload/data_file.h"
#include "upload/language_file.h"
#include "upload/page_group.h"

namespace korvo {

namespace {

constexpr int kTextsPerPage = kFlashPageSize / kTextRecordBytes;
constexpr int kRecordEntry = kBufferWriteHeaderBytes;  // length byte, then the codes
constexpr int kRecordTransferBytes = kBufferWriteHeaderBytes + kTextRecordBytes;

} // namespace

int UploadLanguageFile(Context& ctx, const std::string& path, int language)
{
    LanguageFile file;
    if (!ReadLanguageFile(ctx, path, file))
        return kDataFileError;

    PageGroup page(ctx, ctx.device.ProgramEachRecord);
    for (const auto& entry : file.texts) {
        if (const int result = WriteLanguageText(ctx, page, language, entry.number, entry.text, entry.length))
            return result;
    }
    // The lines before the malformed one are written; the upload goes on.
    if (const int result = page.finish())
        return result;
    if (file.malformed)
        ctx.ui.messageBox(path + "\r" + "Falsche Dateiformat!", "Fehler!", Buttons::Ok, Icon::Critical);
    return 0;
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
