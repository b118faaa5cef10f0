#include "update/handheld_detection.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "text/failure_texts.h"
#include "upload/char_table.h"

#include <vector>

namespace korvo {

namespace {
constexpr int kNoTextLength = 22;  // a length byte of 22 or more holds no text

std::string byteText(int value) { return std::to_string(value); }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
} // namespace

std::string ReadHandheldText(BootLoader& loader, int language, int number, bool* agreed)
{
    const int address = textRecordAddress(language, number);
    // A failing read reports itself and gives no text. The variant is decided
    // from these texts: two reads must agree.
    bool disagreed = false;
    const BytesRead record =
        readUntilTwoAgree([&] { return loader.readFlash(address, kTextRecordBytes); }, disagreed);
    if (agreed)
        *agreed = !disagreed;
    if (record.result != kOk)
        return {};
    const int length = record.bytes[0];
    if (length >= kNoTextLength)
        return {};
    const std::vector<int> codes(record.bytes.begin() + 1, record.bytes.begin() + 1 + length);
    return CodesToText(codes, 0, length);
}

Result DetectHandheld(BootLoader& loader, UserInterface& ui, HandheldState& handheld, std::string& VersionText,
                      std::string& ArticleText)
{
    ui.reportProgress({RunPhase::Detection});
    ui.setStatus("Lese Version");
    const auto failures = loader.failures().watch();
    // Article and version decide the run: two reads must agree.
    bool readsDisagreed = false;
    const auto readInfo = [&] {
        return readUntilTwoAgree([&] { return loader.QueryDeviceInfo(); }, readsDisagreed);
    };
    BytesRead reply = readInfo();
    const auto disagreed = [&] { return readsDisagreed; };
    if (reply.result != kOk && !disagreed()) {
        if (const Result result = loader.send_pm01(false); result != kOk) {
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
        reply = readInfo();
        if (reply.result != kOk && !disagreed())
            return reply.result;
    }
    if (disagreed()) {
        loader.failures().commandFailed("QueryDeviceInfo", "drei Lesungen, keine zwei gleich");
        ui.messageBox(kHandheldSilentPrompt, kHandheldSilentTitle, Buttons::Ok, Icon::Critical);
        return kFailed;
    }
    const DeviceInfo info = decodeDeviceInfo(reply.bytes);
    const std::string version = byteText(info.major) + "." + byteText(info.minor);
    const std::string date = byteText(info.day) + "." + byteText(info.month) + "." + byteText(info.year);
    ArticleText = info.article;

    handheld.type = HandheldType::None;
    if (ArticleText == "40250") {
        bool agreed51 = true;
        bool agreed52 = true;
        const std::string text51 = ReadHandheldText(loader, 0, 51, &agreed51);
        const std::string text52 = agreed51 ? ReadHandheldText(loader, 0, 52, &agreed52) : std::string();
        if (!agreed51 || !agreed52) {
            loader.failures().commandFailed("read_spibuf", "drei Lesungen eines Textes, keine zwei gleich");
            loader.showTimeoutBox("read_spibuf");
            return kFailed;
        }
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
    if (handheld.type == HandheldType::None && loader.stopRequested() && failures.last())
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
