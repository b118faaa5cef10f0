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

Result BootLoader::resultOf(bool answered, const char* command)
{
    if (answered)
        return kOk;
    if (link_.lastRequestRefused()) {
        failures_.commandFailed(command, resultText(kStopped));
        return kStopped;
    }
    failures_.commandFailed(command, "Timeout");
    return kFailed;
}

Result BootLoader::acknowledged(const std::array<int, 5>& groupCodes, const std::array<int, 20>& data,
                                const char* command)
{
    return resultOf(requestAcknowledged(link_, groupCodes, data, command), command);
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
    const bool answered = link_.exchange(handheldRequest(offsetGroupCodes(kSpiAnswerData, offset), {}, "read_spibuf"),
                                         Awaited::DeviceData, kRequestTimeoutSeconds, "read_spibuf", offset);
    return resultOf(answered, "read_spibuf");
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
    return acknowledged({0, kSpiStoreAndTransfer, 0, 0, 0}, pageCommand(kFlashProgramBuffer1, pageAddress),
                        "write_buf1_to_flash");
}

Result BootLoader::send_pm01(bool noWait)
{
    const OutgoingMessage request = handheldRequest(kPm01Codes, {}, "send_pm01");
    for (int attempt = 0;; ++attempt) {
        link_.discardReceived();
        if (noWait) {
            link_.place(request, AnswerKind::Acknowledgement);
            return kOk;
        }
        if (link_.exchangeOnce(request, Awaited::Acceptance, kPm01AttemptSeconds))
            return kOk;
        if (link_.lastRequestRefused())
            return resultOf(false, "send_pm01");
        ui_.setStatus("PM01=" + std::to_string(attempt));
        if (attempt >= kPm01LastAttempt) {
            failures_.commandFailed("send_pm01", "no acknowledgement");
            return kFailed;
        }
    }
}

void BootLoader::restart_handheld()
{
    std::array<int, 20> data{};
    for (int i = 0; i < 3; ++i)
        data[static_cast<std::size_t>(13 + i)] = restartConfirmation_[static_cast<std::size_t>(i)];
    link_.place(handheldRequest(kRestartCodes, data, "restart_handheld"));
}

Result BootLoader::QueryDeviceInfo()
{
    const bool answered = link_.exchange(handheldRequest(kDeviceInfoCodes, {}, "QueryDeviceInfo"), Awaited::DeviceData,
                                         kRequestTimeoutSeconds, "", 0);
    return resultOf(answered, "QueryDeviceInfo");
}

} // namespace korvo
