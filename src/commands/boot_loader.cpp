#include "commands/boot_loader.h"

#include "commands/flash_map.h"
#include "loconet/request.h"

namespace korvo {

namespace {

// Bytes of a page command: the command and three address bytes.
constexpr int kFlashCommandAndAddress = 4;

std::array<int, 5> offsetGroupCodes(int kind, int offset)
{
    return {0, kind, (offset / 64) & 1, (offset / 8) & 7, offset & 7};
}

// A page address as the flash chip takes it: bit 8 is not part of it.
std::array<int, 20> pageCommand(int command, int pageAddress)
{
    std::array<int, 20> data{};
    data[0] = command;
    data[1] = (pageAddress & 0xFF0000) / 0x10000;
    data[2] = (pageAddress & 0xFE00) / 0x100;
    data[3] = 0;
    data[19] = kFlashCommandAndAddress;
    return data;
}

} // namespace

void BootLoader::beginRun()
{
    lastFailed_ = false;
    gone_ = false;
}

bool BootLoader::mayAsk(const char* command)
{
    if (gone_)
        failures_.commandFailed(command, resultText(kHandheldGone));
    return !gone_;
}

Result BootLoader::resultOf(bool answered, const char* command, const char* boxText)
{
    if (answered) {
        lastFailed_ = false;
        return kOk;
    }
    if (link_.lastRequestRefused()) {
        failures_.commandFailed(command, resultText(kStopped));
        return kStopped;
    }
    // Nothing ever came back since the port was opened: the interface, not
    // the handheld, is at fault, and its box has been shown.
    if (link_.lineSilent()) {
        failures_.commandFailed(command, "no echo since the port was opened");
        return kFailed;
    }
    // A handheld that lets two requests in a row go unanswered and says
    // nothing in between is unplugged or off: asking on (six read passes,
    // more blocks) would only add boxes and minutes.
    const int heard = link_.counters().messagesFromDevices;
    gone_ = lastFailed_ && heard == heardAtLastFailure_;
    lastFailed_ = true;
    heardAtLastFailure_ = heard;
    if (gone_) {
        failures_.commandFailed(command, resultText(kHandheldGone));
        return kHandheldGone;
    }
    failures_.commandFailed(command, "Timeout");
    if (boxText[0] != '\0')
        ui_.messageBox(boxText, "Timeout", Buttons::Ok, Icon::Critical);
    return kFailed;
}

Result BootLoader::acknowledged(const std::array<int, 5>& groupCodes, const std::array<int, 20>& data,
                                const char* command)
{
    if (!mayAsk(command))
        return kHandheldGone;
    const bool answered = link_.exchange(handheldRequest(groupCodes, data, command), Awaited::Acceptance,
                                         kRequestTimeoutSeconds, "");
    return resultOf(answered, command, command);
}

Result BootLoader::read_flash_to_spibuf(int flashAddress, int count)
{
    std::array<int, 20> data{};
    data[0] = kFlashContinuousRead;
    data[1] = (flashAddress / 0x10000) & 0xFF;
    data[2] = (flashAddress / 0x100) & 0xFF;
    data[3] = flashAddress & 0xFF;
    data[19] = count + kFlashReadPreamble;
    return acknowledged({0, kSpiStoreAndTransfer, 0, 0, 0}, data, "read_flash_to_spibuf");
}

Result BootLoader::read_spibuf(int offset)
{
    if (!mayAsk("read_spibuf"))
        return kHandheldGone;
    const bool answered = link_.exchange(handheldRequest(offsetGroupCodes(kSpiAnswerData, offset), {}, "read_spibuf"),
                                         Awaited::DeviceData, kRequestTimeoutSeconds, "", offset);
    return resultOf(answered, "read_spibuf", "read_spibuf");
}

Result BootLoader::write_to_spibuf(int offset, int spiLength)
{
    const auto& devData = link_.DevData();
    std::array<int, 20> data{};
    for (int k = 0; k < 20; ++k)
        data[static_cast<std::size_t>(k)] = devData.valueOr0(offset + k);
    if (spiLength != 0)
        data[19] = spiLength;
    return acknowledged(offsetGroupCodes(spiLength != 0 ? kSpiStoreAndTransfer : kSpiStoreData, offset), data,
                        "write_to_spibuf");
}

Result BootLoader::move_spibuf_to_buf1(int pageAddress)
{
    return acknowledged({0, kSpiStoreAndTransfer, 0, 0, 0}, pageCommand(kFlashPageToBuffer1, pageAddress),
                        "move_spibuf_to_buf1");
}

Result BootLoader::write_buf1_to_flash(int pageAddress)
{
    // The box names this command: a support person must see which one failed.
    const Result result = acknowledged({0, kSpiStoreAndTransfer, 0, 0, 0},
                                       pageCommand(kFlashProgramBuffer1, pageAddress), "write_buf1_to_flash");
    if (result == kOk)
        ++pageCounts_.written;
    return result;
}

Result BootLoader::send_pm01(bool noWait)
{
    if (!mayAsk("send_pm01"))
        return kHandheldGone;
    const OutgoingMessage request = handheldRequest(kPm01Codes, {}, "send_pm01");
    for (int attempt = 0;; ++attempt) {
        link_.discardReceived();
        if (noWait) {
            link_.place(request, AnswerKind::Acknowledgement);
            return kOk;
        }
        if (link_.exchangeOnce(request, Awaited::Acceptance, kPm01AttemptSeconds))
            return resultOf(true, "send_pm01", "");
        if (link_.lastRequestRefused() || link_.lineSilent())
            return resultOf(false, "send_pm01", "");
        ui_.setStatus("PM01=" + std::to_string(attempt));
        if (attempt >= kPm01LastAttempt) {
            // Its attempts are its retries: it counts as one failed request.
            if (const Result result = resultOf(false, "send_pm01", ""); result != kFailed)
                return result;
            failures_.commandFailed("send_pm01", "no acknowledgement");
            return kFailed;
        }
    }
}

void BootLoader::restart_handheld()
{
    if (!mayAsk("restart_handheld"))
        return;
    std::array<int, 20> data{};
    for (int i = 0; i < 3; ++i)
        data[static_cast<std::size_t>(13 + i)] = restartConfirmation_[static_cast<std::size_t>(i)];
    link_.place(handheldRequest(kRestartCodes, data, "restart_handheld"));
}

Result BootLoader::QueryDeviceInfo()
{
    if (!mayAsk("QueryDeviceInfo"))
        return kHandheldGone;
    const bool answered = link_.exchange(handheldRequest(kDeviceInfoCodes, {}, "QueryDeviceInfo"), Awaited::DeviceData,
                                         kRequestTimeoutSeconds, "", 0);
    return resultOf(answered, "QueryDeviceInfo", "");
}

} // namespace korvo
