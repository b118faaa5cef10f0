#include "platform/user_interface.h"
#include "upload/characters_configuration.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "flashing/page_compare.h"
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
    PageGroup page(target, "Zeichen", "Zeichen");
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
        const auto place = target.loader.failures().at("Zeichen " + path + ", Adresse " + flashAddressText(address));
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
    const auto place = target.loader.failures().at("Konfiguration " + flashAddressText(kConfigurationRecord));

    ConfigurationRecord record{};
    bool agreed = false;
    if (const Result result = readAgreedRecord(target, record, agreed); result != kOk)
        return result;
    if (!agreed) {
        target.ui.messageBox("Konfiguration konnte nicht gelesen werden!", "Fehler!", Buttons::Ok, Icon::Critical);
        return kConfigurationNotVerified;
    }

    const ConfigurationRecord before = record;
    record[8] = 0;
    record[9] = 1;
    record[10] = 0;
    // Two reads agree that the record already is as it would be written:
    // the page stays as it is.
    if (record == before && !target.writeAll) {
        ++target.loader.pageCounts().unchanged;
        return kOk;
    }

    // The record is only the first quarter of its page; the rest comes along
    // through the buffer.
    if (const Result result = CopyPageToBuffer1(target.loader, kConfigurationRecord); result != kOk) {
        if (result == kPageNotVerified)
            target.ui.messageBox("Konfiguration konnte nicht geschrieben werden!", "Fehler!", Buttons::Ok,
                                 Icon::Critical);
        return result == kPageNotVerified ? kConfigurationNotVerified : result;
    }
    if (const Result result = target.loader.writeBuffer(0, record); result != kOk)
        return result;

    PageToProgram page;
    page.address = kConfigurationRecord;
    page.written = {FlashPiece{kConfigurationRecord, {record.begin(), record.end()}}};
    page.writeAgain = [&] { return target.loader.writeBuffer(0, record); };
    page.readBack = [&](FlashComparison& comparison) {
        bool written = false;
        const Result result = readBackEquals(target, record, written);
        comparison.differing = written ? 0 : 1;
        return result;
    };
    // The record differs from the page's: nothing to look for.
    UnchangedCheck check{false, false};
    PageProgramEnd end;
    const Result result = ProgramPage(target.loader, page, check, end);
    if (result == kPageNotVerified) {
        target.ui.messageBox("Konfiguration konnte nicht geschrieben werden!", "Fehler!", Buttons::Ok, Icon::Critical);
        return kConfigurationNotVerified;
    }
    return result;
}

} // namespace korvo
