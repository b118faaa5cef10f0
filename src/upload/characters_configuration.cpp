#include "platform/user_interface.h"
#include "upload/characters_configuration.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "upload/data_file.h"
#include "upload/page_group.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace korvo {

namespace {

constexpr int kConfigurationReads = 3;

using ConfigurationRecord = std::array<std::uint8_t, kConfigurationRecordBytes>;

// One read of the record from the flash.
Result readRecordOnce(const UploadTarget& target, ConfigurationRecord& record)
{
    const BytesRead read = target.loader.readFlash(kConfigurationRecord, kConfigurationRecordBytes);
    if (read.result != kOk)
        return read.result;
    std::copy(read.bytes.begin(), read.bytes.end(), record.begin());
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
        if (const Result result = readRecordOnce(target, read); result != kOk)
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
        if (const Result result = readRecordOnce(target, read); result != kOk)
            return result;
        equal = read == expected;
    }
    return kOk;
}

} // namespace

Result UploadCharacters(const UploadTarget& target, const std::vector<std::string>& paths)
{
    PageGroup page(target, "Zeichen", "characters");
    for (const auto& path : paths) {
        std::vector<std::uint8_t> bytes;
        if (!ReadDataFile(target.ui, path, kCharacterFileBytes, bytes)) {
            // The characters before it are written all the same.
            if (const Result result = page.finish(); result != kOk)
                return result;
            return kBadDataFile;
        }

        const int slot = bytes[1];
        if (!characterInsideArea(bytes[0], slot)) {
            if (const Result result = page.finish(); result != kOk)
                return result;
            ShowDataFileError(target.ui, path);
            return kBadDataFile;
        }
        const int address = characterAddress(bytes[0], slot);
        const auto place = target.loader.failures().at("character " + path + ", address " + flashAddressText(address));
        if (const Result result = page.enterPage(address); result != kOk)
            return result;

        const std::span<const std::uint8_t> bitmap(bytes.data() + 2, kCharacterBytes);
        if (const Result result = page.writeRecord(kCharacterBytes * slot, bitmap); result != kOk)
            return result;
        if (const Result result = page.recordWritten(); result != kOk)
            return result;
    }
    return page.finish();
}

Result WriteNewConfiguration(const UploadTarget& target)
{
    target.ui.reportProgress({RunPhase::Configuration});
    target.ui.setStatus("neue Konfiguration");
    const auto place = target.loader.failures().at("configuration " + flashAddressText(kConfigurationRecord));

    ConfigurationRecord record{};
    bool agreed = false;
    if (const Result result = readAgreedRecord(target, record, agreed); result != kOk)
        return result;
    if (!agreed) {
        target.ui.messageBox("Konfiguration konnte nicht gelesen werden!", "Fehler!", Buttons::Ok, Icon::Critical);
        return kConfigurationNotVerified;
    }

    record[8] = 0;
    record[9] = 1;
    record[10] = 0;

    // The record is only the first quarter of its page; the rest comes along
    // through the buffer.
    if (const Result result = target.loader.move_spibuf_to_buf1(kConfigurationRecord); result != kOk)
        return result;
    if (const Result result = target.loader.writeBuffer(0, record); result != kOk)
        return result;
    if (const Result result = target.loader.write_buf1_to_flash(kConfigurationRecord); result != kOk)
        return result;

    bool written = false;
    if (const Result result = readBackEquals(target, record, written); result != kOk)
        return result;
    if (!written) {
        target.ui.messageBox("Konfiguration konnte nicht geschrieben werden!", "Fehler!", Buttons::Ok, Icon::Critical);
        return kConfigurationNotVerified;
    }
    return kOk;
}

} // namespace korvo
