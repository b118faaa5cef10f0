#include "update/handheld_detection.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "text/failure_texts.h"
#include "upload/char_table.h"

#include <vector>

namespace korvo {

namespace {
constexpr int kNoTextLength = 22;  // a length byte of 22 or more holds no text
constexpr int kRecordStart = 8;    // first flash byte after the read command's own bytes

std::string byteText(int value) { return std::to_string(value); }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
} // namespace

std::string ReadHandheldText(BootLoader& loader, int language, int number)
{
    const int address = textRecordAddress(language, number);
    // A failing read reports itself; the text is then decoded from what DevData holds.
    loader.read_flash_to_spibuf(address, kTextRecordBytes);
    loader.read_spibuf(0);
    loader.read_spibuf(20);
    const auto& devData = loader.DevData();
    const int length = devData[kRecordStart];
    if (length >= kNoTextLength || length < 0)
        return {};
    const std::vector<int> codes(devData.begin() + kRecordStart + 1, devData.begin() + kRecordStart + 1 + length);
    return CodesToText(codes, 0, length);
}

Result DetectHandheld(BootLoader& loader, UserInterface& ui, HandheldState& handheld, std::string& VersionText,
                      std::string& ArticleText)
{
    ui.setStatus("Lese Version");
    if (loader.QueryDeviceInfo() != 0) {
        if (const Result result = loader.send_pm01(false); result != 0) {
            // After every attempt: say what to check. A stop is no failure of
            // the handheld, and a silent line has had its own box.
            // A handheld that answers neither request was never there for this
            // run: the box says what to check, not that it fell silent.
            if ((result == kFailed || result == kHandheldGone) && !loader.lineSilent()) {
                ui.messageBox(kHandheldSilentPrompt, kHandheldSilentTitle, Buttons::Ok, Icon::Critical);
                return kFailed;
            }
            return result;
        }
        if (const Result result = loader.QueryDeviceInfo(); result != 0)
            return result;
    }
    const auto& devData = loader.DevData();
    const std::string version = byteText(devData[0]) + "." + byteText(devData[1]);
    const std::string date = byteText(devData[2]) + "." + byteText(devData[3]) + "." + byteText(devData[4]);
    ArticleText.clear();
    for (int i = 5; i <= 9; ++i)
        ArticleText += static_cast<char>(devData[static_cast<std::size_t>(i)] & 0xFF);

    handheld.type = HandheldType::None;
    if (ArticleText == "40250") {
        const std::string text51 = ReadHandheldText(loader, 0, 51);
        const std::string text52 = ReadHandheldText(loader, 0, 52);
        if (contains(text51, "FREI") && contains(text52, "BELEGT")) {
            handheld.HandheldTypeName = kRadioHandheldName;
            handheld.type = HandheldType::Radio;
        }
        if (contains(text51, "ROT") && contains(text52, "GRÜN")) {
            handheld.HandheldTypeName = kStarterSetHandheldName;
            handheld.type = HandheldType::StarterSet;
        }
    }
    if (ArticleText == "40251") {
        handheld.HandheldTypeName = kRadioHandheldName;
        handheld.type = HandheldType::Radio;
    }
    if (ArticleText == "40252") {
        handheld.HandheldTypeName = kStarterSetHandheldName;
        handheld.type = HandheldType::StarterSet;
    }
    // The texts were not read because of a stop, or the handheld fell
    // silent: nothing to ask about.
    if (handheld.type == HandheldType::None && loader.handheldGone())
        return kHandheldGone;
    if (handheld.type == HandheldType::None && loader.stopRequested() && !loader.failures().lastFailure().empty())
        return kStopped;
    if (handheld.type == HandheldType::None) {
        const Answer tryAnyway = ui.messageBox(
            "Handregler konnte nicht erkannt werden!\r\rTrotzdem ein Update versuchen?", "", Buttons::YesNo, Icon::None);
        if (tryAnyway == Answer::No)
            return kUnrecognisedDeclined;
        VersionText = " ? ";
        return kOk;
    }
    VersionText = version + " vom: " + date;
    return kOk;
}

} // namespace korvo
