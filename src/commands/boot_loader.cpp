#include "commands/boot_loader.h"

#include "commands/flash_map.h"
#include "loconet/message_forms.h"
#include "loconet/request.h"
#include "text/failure_texts.h"

#include <algorithm>

namespace korvo {

namespace {

// Bytes of a page command: the command and three address bytes.
constexpr int kFlashCommandAndAddress = 4;

// Splits the offset into octal digits: 100 becomes 1, 4, 4 (64 + 32 + 4). Only 0 to 127 fit; 128
// would wrap round to 0.
GroupCodes offsetGroupCodes(int kind, int offset)
{
    const auto code = [](int value) { return static_cast<std::uint8_t>(value); };
    return {0, code(kind), code((offset / 64) & 1), code((offset / 8) & 7), code(offset & 7)};
}

// A page address as the flash chip takes it: bit 8 is not part of it.
DataBytes pageCommand(int command, int pageAddress)
{
    DataBytes data{};
    data[0] = command;
    data[1] = (pageAddress & 0xFF0000) / 0x10000;
    // Clears the low nine bits together with the zero below: 0x012345 is sent as 0x01, 0x22, 0x00,
    // so any address within a 512-byte page names its start.
    data[2] = (pageAddress & 0xFE00) / 0x100;
    data[3] = 0;
    data[19] = kFlashCommandAndAddress;
    return data;
}

// The 20 data bytes of a long data reply.
std::vector<std::uint8_t> replyData(const Bytes& answer)
{
    RxSlot message{};
    // The copy is bounded by both sizes, so a short answer is not read past its end and a long one
    // is cut.
    std::copy_n(answer.begin(), std::min(answer.size(), message.size()), message.begin());
    unpack_long_message(message);
    std::vector<std::uint8_t> data(20);
    for (int k = 0; k < 20; ++k)
        data[static_cast<std::size_t>(k)] = message[static_cast<std::size_t>(longDataPosition(k))];
    return data;
}

bool accepted(const Bytes& answer) { return answer.size() > 2 && answer[2] == kAckAccepted; }

// Every boot-loader request may reach the handheld twice: the acknowledgement
// request and the version request only ask, a buffer write stores the same
// bytes at the same positions, and a command whose flash command stands in its
// own bytes (a read, a page copy, a page program) runs that command again on
// the same page. Only the last chunk of a longer buffer write may not (see
// transferChunk).
Request acceptedRequest(OutgoingMessage message, double limitSeconds)
{
    Request request;
    request.message = message;
    request.answer = AnswerKind::Acknowledgement;
    request.limitSeconds = limitSeconds;
    // Another code is not the handheld's acceptance: the answer stays owed.
    request.completes = accepted;
    request.isAnswer = accepted;
    return request;
}

} // namespace

BytesRead readUntilTwoAgree(const std::function<BytesRead()>& read, bool& disagreed)
{
    constexpr int kReads = 3;
    disagreed = false;
    std::vector<std::vector<std::uint8_t>> reads;
    while (static_cast<int>(reads.size()) < kReads) {
        BytesRead one = read();
        if (one.result != kOk)
            return one;
        for (const auto& earlier : reads) {
            if (earlier == one.bytes)
                return one;
        }
        reads.push_back(std::move(one.bytes));
    }
    disagreed = true;
    return BytesRead{kFailed, {}};
}

DeviceInfo decodeDeviceInfo(std::span<const std::uint8_t> reply)
{
    DeviceInfo info;
    // Five numbers and five article characters are needed; a shorter reply gives a DeviceInfo with
    // its defaults.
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

void BootLoader::beginRun()
{
    lastFailed_ = false;
    gone_ = false;
    chipCompare_ = {};
}

bool BootLoader::mayAsk(const char* command)
{
    // The refused command is reported under its own name, although nothing was sent for it.
    if (gone_)
        failures_.commandFailed(command, resultText(kHandheldGone));
    return !gone_;
}

Result BootLoader::resultOf(const Exchanged& exchanged, const char* boxText)
{
    if (exchanged) {
        lastFailed_ = false;
        return kOk;
    }
    if (exchanged.status == ExchangeStatus::Refused && link_.lastRequestRefused()) {
        failures_.commandFailed(exchanged.command, resultText(kStopped));
        return kStopped;
    }
    // Nothing ever came back since the port was opened: the interface, not
    // the handheld, is at fault, and its box has been shown.
    if (link_.lineSilent()) {
        failures_.commandFailed(exchanged.command, "no echo since the port was opened");
        return kFailed;
    }
    // A handheld that lets two requests in a row go unanswered and says
    // nothing in between is unplugged or off: asking on (six read passes,
    // more blocks) would only add boxes and minutes.
    // Only answers bound to our requests tell that the handheld is there:
    // other devices keep talking on a layout.
    const int heard = link_.counters().answersTaken;
    gone_ = lastFailed_ && heard == heardAtLastFailure_;
    lastFailed_ = true;
    heardAtLastFailure_ = heard;
    if (gone_) {
        failures_.commandFailed(exchanged.command, resultText(kHandheldGone));
        return kHandheldGone;
    }
    failures_.commandFailed(exchanged.command, "Timeout");
    if (boxText[0] != '\0')
        showTimeoutBox(boxText);
    return kFailed;
}

void BootLoader::showTimeoutBox(const char* command)
{
    ui_.messageBox(handheldTimeoutPrompt(command), kTimeoutTitle, Buttons::Ok, Icon::Critical);
}

Result BootLoader::acknowledged(const GroupCodes& groupCodes, const DataBytes& data,
                                const char* command)
{
    if (!mayAsk(command))
        return kHandheldGone;
    const Request request = acceptedRequest(handheldRequest(groupCodes, data, command), kRequestTimeoutSeconds);
    // The command name doubles as the text of the timeout box.
    return resultOf(link_.exchange(request, ""), command);
}

BytesRead BootLoader::dataReply(const GroupCodes& groupCodes, const char* command, const char* boxText)
{
    BytesRead read;
    if (!mayAsk(command)) {
        read.result = kHandheldGone;
        return read;
    }
    Request request;
    request.message = handheldRequest(groupCodes, {}, command);
    request.answer = AnswerKind::DataReply;
    request.limitSeconds = kRequestTimeoutSeconds;
    const Exchanged exchanged = link_.exchange(request, "");
    read.result = resultOf(exchanged, boxText);
    // On any other result bytes stays empty, which read_spibuf relies on.
    if (read.result == kOk)
        read.bytes = replyData(exchanged.answer);
    return read;
}

Result BootLoader::read_flash_to_spibuf(int flashAddress, int count)
{
    DataBytes data{};
    // Unlike pageCommand this sends the full 24-bit address: 0x012345 goes out as 0x01, 0x23,
    // 0x45. The length in the last byte covers the preamble as well as the count.
    data[0] = kFlashContinuousRead;
    data[1] = (flashAddress / 0x10000) & 0xFF;
    data[2] = (flashAddress / 0x100) & 0xFF;
    data[3] = flashAddress & 0xFF;
    data[19] = count + kFlashReadPreamble;
    return acknowledged({0, kSpiStoreAndTransfer, 0, 0, 0}, data, "read_flash_to_spibuf");
}

BytesRead BootLoader::read_spibuf(int offset)
{
    BytesRead read = dataReply(offsetGroupCodes(kSpiAnswerData, offset), "read_spibuf", "read_spibuf");
    // After a failed read there are no bytes, so bufferSeen_ keeps what it held. Positions beyond
    // its end are skipped.
    for (std::size_t k = 0; k < read.bytes.size(); ++k) {
        if (const auto position = static_cast<std::size_t>(offset) + k; position < bufferSeen_.size())
            bufferSeen_[position] = read.bytes[k];
    }
    return read;
}

Result BootLoader::write_to_spibuf(int offset, std::span<const std::uint8_t, 20> chunk, int spiLength)
{
    DataBytes data{};
    for (std::size_t k = 0; k < 20; ++k)
        data[k] = chunk[k];
    // A nonzero spiLength takes the place of the chunk's last byte and also selects store and
    // transfer below, so such a chunk carries only 19 data bytes.
    if (spiLength != 0)
        data[19] = spiLength;
    return acknowledged(offsetGroupCodes(spiLength != 0 ? kSpiStoreAndTransfer : kSpiStoreData, offset), data,
                        "write_to_spibuf");
}

Exchanged BootLoader::transferChunk(int offset, std::span<const std::uint8_t, 20> chunk, int spiLength)
{
    DataBytes data{};
    for (std::size_t k = 0; k < 20; ++k)
        data[k] = chunk[k];
    data[19] = static_cast<std::uint8_t>(spiLength);
    Request request = acceptedRequest(
        handheldRequest(offsetGroupCodes(kSpiStoreAndTransfer, offset), data, "write_to_spibuf"),
        kRequestTimeoutSeconds);
    // The transfer runs over positions 0.. that the chip has replaced with
    // what it returned: run again, it would give the chip those bytes as a
    // command. The whole buffer write is sent again instead.
    request.repeatAsIs = false;
    return link_.exchange(request, "");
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
    // Counts accepted program commands only, so a failed page does not add to the total.
    if (result == kOk)
        ++pageCounts_.written;
    return result;
}

Result BootLoader::send_pm01(bool noWait)
{
    if (!mayAsk("send_pm01"))
        return kHandheldGone;
    const Request request = acceptedRequest(handheldRequest(kPm01Codes, {}, "send_pm01"), kPm01AttemptSeconds);
    // The loop ends only through its returns. Attempts run from 0 to kPm01LastAttempt inclusive,
    // one more than that constant.
    for (int attempt = 0;; ++attempt) {
        link_.discardReceived();
        if (noWait) {
            // kOk here means only that the message was placed, not that it was answered.
            link_.place(request.message, AnswerKind::Acknowledgement, kPm01AttemptSeconds);
            return kOk;
        }
        // Every attempt is the same request: a late answer to one completes it.
        const Exchanged exchanged = link_.exchangeOnce(request, attempt > 0);
        // Success, a refusal and a silent line are final; other failures go on to the next attempt
        // without touching the state in resultOf.
        if (exchanged || exchanged.status == ExchangeStatus::Refused || link_.lineSilent())
            return resultOf(exchanged, "");
        ui_.setStatus("PM01=" + std::to_string(attempt));
        if (attempt >= kPm01LastAttempt) {
            // Its attempts are its retries: it counts as one failed request.
            if (const Result result = resultOf(exchanged, ""); result != kFailed)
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
    DataBytes data{};
    // Positions 13 to 15 carry the three confirmation values; the other data bytes stay zero.
    for (int i = 0; i < 3; ++i)
        data[static_cast<std::size_t>(13 + i)] = restartConfirmation_[static_cast<std::size_t>(i)];
    link_.place(handheldRequest(kRestartCodes, data, "restart_handheld"));
}

// The empty box text means that a timeout here is reported without a box.
BytesRead BootLoader::QueryDeviceInfo() { return dataReply(kDeviceInfoCodes, "QueryDeviceInfo", ""); }

} // namespace korvo
