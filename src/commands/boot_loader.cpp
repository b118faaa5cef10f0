#include "commands/boot_loader.h"

#include "loconet/message_forms.h"
#include "loconet/request.h"

#include <algorithm>

namespace korvo {

namespace {

// Request kinds (group code 2) of the boot loader's SPI buffer access.
constexpr int kStoreData = 0;
constexpr int kStoreAndTransfer = 1;
constexpr int kAnswerData = 2;

// Serial-flash commands placed at SPI buffer position 0.
constexpr int kFlashContinuousRead = 0xE8;
constexpr int kFlashPageToBuffer1 = 0x53;
constexpr int kFlashProgramBuffer1 = 0x83;
constexpr int kFlashCommandAndAddress = 4;
constexpr int kReadDummyBytes = 8; // command, three address bytes, four dummy bytes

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

constexpr int kAckAccepted = 127;

// The 20 data bytes of a long data reply.
std::vector<std::uint8_t> replyData(const Bytes& answer)
{
    RxSlot message{};
    std::copy_n(answer.begin(), std::min(answer.size(), message.size()), message.begin());
    unpack_long_message(message);
    std::vector<std::uint8_t> data(20);
    for (int k = 0; k < 20; ++k)
        data[static_cast<std::size_t>(k)] = message[static_cast<std::size_t>(longDataPosition(k))];
    return data;
}

Request acceptedRequest(OutgoingMessage message, double limitSeconds)
{
    Request request;
    request.message = message;
    request.answer = AnswerKind::Acknowledgement;
    request.limitSeconds = limitSeconds;
    request.completes = [](const Bytes& answer) { return answer.size() > 2 && answer[2] == kAckAccepted; };
    return request;
}

} // namespace

DeviceInfo decodeDeviceInfo(std::span<const std::uint8_t> reply)
{
    DeviceInfo info;
    if (reply.size() < 10)
        return info;
    info.major = reply[0];
    info.minor = reply[1];
    info.day = reply[2];
    info.month = reply[3];
    info.year = reply[4];
    for (std::size_t i = 5; i < 10; ++i)
        info.article += static_cast<char>(reply[i]);
    return info;
}

Result BootLoader::resultOf(const Exchanged& exchanged)
{
    if (exchanged)
        return kOk;
    if (exchanged.status == ExchangeStatus::Refused) {
        failures_.commandFailed(exchanged.command, resultText(kStopped));
        return kStopped;
    }
    failures_.commandFailed(exchanged.command, "Timeout");
    return kFailed;
}

Result BootLoader::acknowledged(const std::array<int, 5>& groupCodes, const std::array<int, 20>& data,
                                const char* command)
{
    const Request request = acceptedRequest(handheldRequest(groupCodes, data, command), kRequestTimeoutSeconds);
    return resultOf(link_.exchange(request, command));
}

BytesRead BootLoader::dataReply(const std::array<int, 5>& groupCodes, const char* command,
                                const std::string& timeoutBox)
{
    Request request;
    request.message = handheldRequest(groupCodes, {}, command);
    request.answer = AnswerKind::DataReply;
    request.limitSeconds = kRequestTimeoutSeconds;
    const Exchanged exchanged = link_.exchange(request, timeoutBox);
    BytesRead read;
    read.result = resultOf(exchanged);
    if (read.result == kOk)
        read.bytes = replyData(exchanged.answer);
    return read;
}

Result BootLoader::read_flash_to_spibuf(int flashAddress, int count)
{
    std::array<int, 20> data{};
    data[0] = kFlashContinuousRead;
    data[1] = (flashAddress / 0x10000) & 0xFF;
    data[2] = (flashAddress / 0x100) & 0xFF;
    data[3] = flashAddress & 0xFF;
    data[19] = count + kReadDummyBytes;
    return acknowledged({0, kStoreAndTransfer, 0, 0, 0}, data, "read_flash_to_spibuf");
}

BytesRead BootLoader::read_spibuf(int offset)
{
    BytesRead read = dataReply(offsetGroupCodes(kAnswerData, offset), "read_spibuf", "read_spibuf");
    for (std::size_t k = 0; k < read.bytes.size(); ++k) {
        if (const auto position = static_cast<std::size_t>(offset) + k; position < bufferSeen_.size())
            bufferSeen_[position] = read.bytes[k];
    }
    return read;
}

Result BootLoader::write_to_spibuf(int offset, std::span<const std::uint8_t, 20> chunk, int spiLength)
{
    std::array<int, 20> data{};
    for (std::size_t k = 0; k < 20; ++k)
        data[k] = chunk[k];
    if (spiLength != 0)
        data[19] = spiLength;
    return acknowledged(offsetGroupCodes(spiLength != 0 ? kStoreAndTransfer : kStoreData, offset), data,
                        "write_to_spibuf");
}

Result BootLoader::move_spibuf_to_buf1(int pageAddress)
{
    return acknowledged({0, kStoreAndTransfer, 0, 0, 0}, pageCommand(kFlashPageToBuffer1, pageAddress),
                        "move_spibuf_to_buf1");
}

Result BootLoader::write_buf1_to_flash(int pageAddress)
{
    // The box names this command: a support person must see which one failed.
    return acknowledged({0, kStoreAndTransfer, 0, 0, 0}, pageCommand(kFlashProgramBuffer1, pageAddress),
                        "write_buf1_to_flash");
}

Result BootLoader::send_pm01(bool noWait)
{
    const Request request = acceptedRequest(handheldRequest({7, 3, 1, 5, 6}, {}, "send_pm01"), kPm01AttemptSeconds);
    for (int attempt = 0;; ++attempt) {
        link_.discardReceived();
        if (noWait) {
            link_.place(request.message, AnswerKind::Acknowledgement, kPm01AttemptSeconds);
            return kOk;
        }
        // Every attempt is the same request: a late answer to one completes it.
        const Exchanged exchanged = link_.exchangeOnce(request, attempt > 0);
        if (exchanged)
            return kOk;
        if (exchanged.status == ExchangeStatus::Refused)
            return resultOf(exchanged);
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
    link_.place(handheldRequest({5, 4, 2, 3, 6}, data, "restart_handheld"));
}

BytesRead BootLoader::QueryDeviceInfo() { return dataReply({0, 3, 0, 0, 0}, "QueryDeviceInfo", ""); }

} // namespace korvo
