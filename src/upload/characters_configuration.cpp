#include "upload/characters_configuration.h"

#include "app/context.h"
#include "loconet/flash_buffer_commands.h"
#include "loconet/buffer_write.h"
#include "upload/data_file.h"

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
constexpr int kRecordTransferBytes = kBufferWriteHeaderBytes + kConfigurationRecordBytes;

} // namespace

int UploadCharacter(Context& ctx, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(ctx, path, kCharacterFileBytes, bytes))
        return kDataFileError;

    const int page = bytes[0];
    const int slot = bytes[1];
    if (!characterInsideArea(page, slot)) {
        ShowDataFileError(ctx, path);
        return kDataFileError;
    }
    const int address = characterAddress(page, slot);

    // The page's other characters come along through the buffer.
    if (const int result = move_spibuf_to_buf1(ctx, address))
        return result;

    auto& devData = ctx.DevData();
    putBufferWriteHeader(devData, kCharacterBytes * slot);
    for (int k = 0; k < kCharacterBytes; ++k)
        devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + k)] = bytes[static_cast<std::size_t>(2 + k)];

    if (const int result = sendBufferWrite(ctx, 0, kCharacterTransferBytes))
        return result;
    return write_buf1_to_flash(ctx, address);
}

int WriteNewConfiguration(Context& ctx)
{
    ctx.ui.setStatus("neue Konfiguration");

    if (const int result = read_flash_to_spibuf(ctx, kConfigurationRecord, kConfigurationRecordBytes))
        return result;
    for (int chunk = 0; chunk < kReadChunks; ++chunk) {
        if (const int result = read_spibuf(ctx, 20 * chunk))
            return result;
    }

    auto& devData = ctx.DevData();
    for (int n = 0; n < kConfigurationRecordBytes; ++n)
        devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + n)] = devData[static_cast<std::size_t>(kReadContentEntry + n)];
    devData[kBufferWriteHeaderBytes + 8] = 0;
    devData[kBufferWriteHeaderBytes + 9] = 1;
    devData[kBufferWriteHeaderBytes + 10] = 0;
    putBufferWriteHeader(devData, 0);

    // The record is only the first quarter of its page; the rest comes along
    // through the buffer.
    if (const int result = move_spibuf_to_buf1(ctx, kConfigurationRecord))
        return result;
    if (const int result = sendBufferWrite(ctx, kRecordFinalOffset, kRecordTransferBytes))
        return result;
    return write_buf1_to_flash(ctx, kConfigurationRecord);
}

} // namespace korvo
