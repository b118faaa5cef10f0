#include "platform/user_interface.h"
#include "upload/characters_configuration.h"

#include "commands/boot_loader.h"
#include "commands/buffer_write.h"
#include "upload/data_file.h"
#include "upload/page_group.h"

#include <array>
#include <span>
#include <cstdint>
#include <vector>

namespace korvo {

namespace {

constexpr int kCharacterTransferBytes = kBufferWriteHeaderBytes + kCharacterBytes;

// After the continuous read the record stands from SPI buffer position 8 on
// (command, address and dummy bytes before it).
constexpr int kReadContentEntry = 8;
constexpr int kReadChunks = 7;        // offsets 0..120 cover entries 8..135
constexpr int kRecordFinalOffset = 120;
constexpr int kConfigurationReads = 3;
constexpr int kRecordTransferBytes = kBufferWriteHeaderBytes + kConfigurationRecordBytes;

using ConfigurationRecord = std::array<int, kConfigurationRecordBytes>;

// One read of the record from the flash.
Result readRecordOnce(const UploadTarget& target, ConfigurationRecord& record)
{
    if (const Result result = target.loader.read_flash_to_spibuf(kConfigurationRecord, kConfigurationRecordBytes))
        return result;
    for (int chunk = 0; chunk < kReadChunks; ++chunk) {
        if (const Result result = target.loader.read_spibuf(20 * chunk))
            return result;
    }
    const auto& devData = target.loader.DevData();
    for (int n = 0; n < kConfigurationRecordBytes; ++n)
        record[static_cast<std::size_t>(n)] = devData[static_cast<std::size_t>(kReadContentEntry + n)];
    return kOk;
}

// Reads the record until two reads agree, at most three reads; `agreed`
// tells whether two did. Returns 0 or the failing request's result.
Result readAgreedRecord(const UploadTarget& target, ConfigurationRecord& record, bool& agreed)
{
    agreed = false;
    std::vector<ConfigurationRecord> reads;
    while (static_cast<int>(reads.size()) < kConfigurationReads) {
        ConfigurationRecord read{};
        if (const Result result = readRecordOnce(target, read))
            return result;
        for (const auto& earlier : reads) {
            if (earlier == read) {
                record = read;
                agreed = true;
                return kOk;
            }
        }
        reads.push_back(read);
    }
    return kOk;
}

// Reads the record back, at most three times, until a read equals
// `expected`; `equal` tells whether one did. Returns 0 or the failing
// request's result.
Result readBackEquals(const UploadTarget& target, const ConfigurationRecord& expected, bool& equal)
{
    // A read that gives back exactly what was written proves the record; a
    // differing read may be a read fault, so it is read again.
    equal = false;
    for (int attempt = 0; attempt < kConfigurationReads && !equal; ++attempt) {
        ConfigurationRecord read{};
        if (const Result result = readRecordOnce(target, read))
            return result;
        equal = read == expected;
    }
    return kOk;
}

} // namespace

Result UploadCharacters(const UploadTarget& target, const std::vector<std::string>& paths)
{
    PageGroup page(target, "Zeichen");
    for (const auto& path : paths) {
        std::vector<std::uint8_t> bytes;
        if (!ReadDataFile(target.ui, path, kCharacterFileBytes, bytes)) {
            // The characters before it are written all the same.
            if (const Result result = page.finish())
                return result;
            return kBadDataFile;
        }

        const int slot = bytes[1];
        if (!characterInsideArea(bytes[0], slot)) {
            if (const Result result = page.finish())
                return result;
            ShowDataFileError(target.ui, path);
            return kBadDataFile;
        }
        const int address = characterAddress(bytes[0], slot);
        target.loader.failures().setPlace("character " + path + ", address " + flashAddressText(address));
        if (const Result result = page.enterPage(address))
            return result;

        const std::span<const std::uint8_t> bitmap(bytes.data() + 2, kCharacterBytes);
        if (const Result result = page.writeRecord(kCharacterBytes * slot, bitmap, 0, kCharacterTransferBytes))
            return result;
        if (const Result result = page.recordWritten())
            return result;
    }
    return page.finish();
}

Result WriteNewConfiguration(const UploadTarget& target)
{
    target.ui.setStatus("neue Konfiguration");
    target.loader.failures().setPlace("configuration " + flashAddressText(kConfigurationRecord));

    ConfigurationRecord record{};
    bool agreed = false;
    if (const Result result = readAgreedRecord(target, record, agreed))
        return result;
    if (!agreed) {
        target.ui.messageBox("Konfiguration konnte nicht gelesen werden!", "Fehler!", Buttons::Ok, Icon::Critical);
        return kConfigurationNotVerified;
    }

    record[8] = 0;
    record[9] = 1;
    record[10] = 0;

    auto& devData = target.loader.DevData();
    putBufferWriteHeader(devData, 0);
    for (int n = 0; n < kConfigurationRecordBytes; ++n)
        devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + n)] = record[static_cast<std::size_t>(n)];

    // The record is only the first quarter of its page; the rest comes along
    // through the buffer.
    if (const Result result = target.loader.move_spibuf_to_buf1(kConfigurationRecord))
        return result;
    if (const Result result = sendBufferWrite(target.loader, kRecordFinalOffset, kRecordTransferBytes))
        return result;
    if (const Result result = target.loader.write_buf1_to_flash(kConfigurationRecord))
        return result;

    bool written = false;
    if (const Result result = readBackEquals(target, record, written))
        return result;
    if (!written) {
        target.ui.messageBox("Konfiguration konnte nicht geschrieben werden!", "Fehler!", Buttons::Ok, Icon::Critical);
        return kConfigurationNotVerified;
    }
    return kOk;
}

} // namespace korvo
