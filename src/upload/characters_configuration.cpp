#include "upload/characters_configuration.h"

#include "app/context.h"
#include "loconet/flash_buffer_commands.h"
#include "loconet/buffer_write.h"
#include "upload/data_file.h"
#include "upload/page_group.h"

#include <array>
#include <cstdint>
#include <vector>

namespace korvo {

namespace {

constexpr int kCharacterBytes = 8;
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
int readRecordOnce(Context& ctx, ConfigurationRecord& record)
{
    if (const int result = read_flash_to_spibuf(ctx, kConfigurationRecord, kConfigurationRecordBytes))
        return result;
    for (int chunk = 0; chunk < kReadChunks; ++chunk) {
        if (const int result = read_spibuf(ctx, 20 * chunk))
            return result;
    }
    const auto& devData = ctx.DevData();
    for (int n = 0; n < kConfigurationRecordBytes; ++n)
        record[static_cast<std::size_t>(n)] = devData[static_cast<std::size_t>(kReadContentEntry + n)];
    return 0;
}

// Reads the record until two reads agree, at most three reads; `agreed`
// tells whether two did. Returns 0 or the failing request's result.
int readAgreedRecord(Context& ctx, ConfigurationRecord& record, bool& agreed)
{
    agreed = false;
    std::vector<ConfigurationRecord> reads;
    while (static_cast<int>(reads.size()) < kConfigurationReads) {
        ConfigurationRecord read{};
        if (const int result = readRecordOnce(ctx, read))
            return result;
        for (const auto& earlier : reads) {
            if (earlier == read) {
                record = read;
                agreed = true;
                return 0;
            }
        }
        reads.push_back(read);
    }
    return 0;
}

// Reads the record back, at most three times, until a read equals
// `expected`; `equal` tells whether one did. Returns 0 or the failing
// request's result.
int readBackEquals(Context& ctx, const ConfigurationRecord& expected, bool& equal)
{
    // A read that gives back exactly what was written proves the record; a
    // differing read may be a read fault, so it is read again.
    equal = false;
    for (int attempt = 0; attempt < kConfigurationReads && !equal; ++attempt) {
        ConfigurationRecord read{};
        if (const int result = readRecordOnce(ctx, read))
            return result;
        equal = read == expected;
    }
    return 0;
}

} // namespace

int UploadCharacters(Context& ctx, const std::vector<std::string>& paths)
{
    PageGroup page(ctx, ctx.device.ProgramEachRecord);
    for (const auto& path : paths) {
        std::vector<std::uint8_t> bytes;
        if (!ReadDataFile(ctx, path, kCharacterFileBytes, bytes)) {
            // The characters before it are written all the same.
            if (const int result = page.finish())
                return result;
            return kDataFileError;
        }

        const int slot = bytes[1];
        if (!characterInsideArea(bytes[0], slot)) {
            if (const int result = page.finish())
                return result;
            ShowDataFileError(ctx, path);
            return kDataFileError;
        }
        const int address = characterAddress(bytes[0], slot);
        if (const int result = page.enterPage(address))
            return result;

        auto& devData = ctx.DevData();
        putBufferWriteHeader(devData, kCharacterBytes * slot);
        for (int k = 0; k < kCharacterBytes; ++k)
            devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + k)] = bytes[static_cast<std::size_t>(2 + k)];

        if (const int result = sendBufferWrite(ctx, 0, kCharacterTransferBytes))
            return result;
        if (const int result = page.recordWritten())
            return result;
    }
    return page.finish();
}

int WriteNewConfiguration(Context& ctx)
{
    ctx.ui.setStatus("neue Konfiguration");

    ConfigurationRecord record{};
    bool agreed = false;
    if (const int result = readAgreedRecord(ctx, record, agreed))
        return result;
    if (!agreed) {
        ctx.ui.messageBox("Konfiguration konnte nicht gelesen werden!", "Fehler!", Buttons::Ok, Icon::Critical);
        return kConfigurationNotVerified;
    }

    record[8] = 0;
    record[9] = 1;
    record[10] = 0;

    auto& devData = ctx.DevData();
    putBufferWriteHeader(devData, 0);
    for (int n = 0; n < kConfigurationRecordBytes; ++n)
        devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + n)] = record[static_cast<std::size_t>(n)];

    // The record is only the first quarter of its page; the rest comes along
    // through the buffer.
    if (const int result = move_spibuf_to_buf1(ctx, kConfigurationRecord))
        return result;
    if (const int result = sendBufferWrite(ctx, kRecordFinalOffset, kRecordTransferBytes))
        return result;
    if (const int result = write_buf1_to_flash(ctx, kConfigurationRecord))
        return result;

    bool written = false;
    if (const int result = readBackEquals(ctx, record, written))
        return result;
    if (!written) {
        ctx.ui.messageBox("Konfiguration konnte nicht geschrieben werden!", "Fehler!", Buttons::Ok, Icon::Critical);
        return kConfigurationNotVerified;
    }
    return 0;
}

} // namespace korvo
