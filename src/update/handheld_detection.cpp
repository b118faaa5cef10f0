#include "update/handheld_detection.h"

#include "app/context.h"
#include "flashing/device_info.h"
#include "loconet/flash_buffer_commands.h"
#include "loconet/handheld_requests.h"
#include "upload/char_table.h"

namespace korvo {

namespace {
constexpr int kDisplayTextBase = 0x120000;
constexpr int kLanguageAreaBytes = 0x2000;
constexpr int kTextRecordBytes = 32;
constexpr int kNoTextLength = 22;  // a length byte of 22 or more holds no text
constexpr int kRecordStart = 8;    // first flash byte after the read command's own bytes

std::string byteText(int value) { return std::to_string(value); }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
} // namespace

std::string ReadHandheldText(Context& ctx, int language, int number)
{
    const int address = kDisplayTextBase + language * kLanguageAreaBytes + number * kTextRecordBytes;
    // A failing read reports itself; the text is then decoded from what DevData holds.
    read_flash_to_spibuf(ctx, address, kTextRecordBytes);
    read_spibuf(ctx, 0);
    read_spibuf(ctx, 20);
    const auto& devData = ctx.DevData();
    const int length = devData[kRecordStart];
    if (length >= kNoTextLength || length < 0)
        return {};
    return CodesToText(devData, kRecordStart + 1, length);
}

int DetectHandheld(Context& ctx, std::string& VersionText, std::string& ArticleText)
{
    ctx.ui.setStatus("Lese Version");
    if (QueryDeviceInfo(ctx) != 0) {
        if (const int result = send_pm01(ctx, false); result != 0)
            return result;
        if (const int result = QueryDeviceInfo(ctx); result != 0)
            return result;
    }
    const auto& devData = ctx.DevData();
    const std::string version = byteText(devData[0]) + "." + byteText(devData[1]);
    const std::string date = byteText(devData[2]) + "." + byteText(devData[3]) + "." + byteText(devData[4]);
    ArticleText.clear();
    for (int i = 5; i <= 9; ++i)
        ArticleText += static_cast<char>(devData[static_cast<std::size_t>(i)] & 0xFF);

    auto& handheld = ctx.handheld;
    handheld.HandheldType = 0;
    if (ArticleText == "40250") {
        const std::string text51 = ReadHandheldText(ctx, 0, 51);
        const std::string text52 = ReadHandheldText(ctx, 0, 52);
        if (contains(text51, "FREI") && contains(text52, "BELEGT")) {
            handheld.HandheldTypeName = kRadioHandheldName;
            handheld.HandheldType = 1;
        }
        if (contains(text51, "ROT") && contains(text52, "GRÜN")) {
            handheld.HandheldTypeName = kStarterSetHandheldName;
            handheld.HandheldType = 2;
        }
    }
    if (ArticleText == "40251") {
        handheld.HandheldTypeName = kRadioHandheldName;
        handheld.HandheldType = 1;
    }
    if (ArticleText == "40252") {
        handheld.HandheldTypeName = kStarterSetHandheldName;
        handheld.HandheldType = 2;
    }
    if (handheld.HandheldType == 0) {
        const Answer tryAnyway = ctx.ui.messageBox(
            "Handregler konnte nicht erkannt werden!\r\rTrotzdem ein Update versuchen?", "", Buttons::YesNo, Icon::None);
        if (tryAnyway == Answer::No)
            return kResultUnrecognisedDeclined;
        VersionText = " ? ";
        return 0;
    }
    VersionText = version + " vom: " + date;
    return 0;
}

} // namespace korvo
