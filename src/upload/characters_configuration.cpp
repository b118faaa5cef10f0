#include "upload/characters_configuration.h"

#include "commands/buffer_write.h"
#include "platform/user_interface.h"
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

Result UploadCharacter(BootLoader& loader, UserInterface& ui, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(ui, path, kCharacterFileBytes, bytes))
        return kBadDataFile;

    const int page = bytes[0];
    const int slot = bytes[1];
    const int address = kCharacterAreaStart + page * kFlashPageSize + slot * kCharacterBytes;
    loader.failures().setPlace("character " + path + ", address " + flashAddressText(address));

    // The page's other characters come along through the buffer.
    if (const Result result = loader.move_spibuf_to_buf1(address))
        return result;

    auto& devData = loader.DevData();
    putBufferWriteHeader(devData, kCharacterBytes * slot);
    for (int k = 0; k < kCharacterBytes; ++k)
        devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + k)] = bytes[static_cast<std::size_t>(2 + k)];

    if (const Result result = sendBufferWrite(loader, 0, kCharacterTransferBytes))
        return result;
    return loader.write_buf1_to_flash(address);
}

Result WriteNewConfiguration(BootLoader& loader, UserInterface& ui)
{
    ui.setStatus("neue Konfiguration");
    loader.failures().setPlace("configuration " + flashAddressText(kConfigurationRecord));

    if (const Result result = loader.read_flash_to_spibuf(kConfigurationRecord, kConfigurationRecordBytes))
        return result;
    for (int chunk = 0; chunk < kReadChunks; ++chunk) {
        if (const Result result = loader.read_spibuf(20 * chunk))
            return result;
    }

    auto& devData = loader.DevData();
    for (int n = 0; n < kConfigurationRecordBytes; ++n)
        devData[static_cast<std::size_t>(kBufferWriteHeaderBytes + n)] = devData[static_cast<std::size_t>(kReadContentEntry + n)];
    devData[kBufferWriteHeaderBytes + 8] = 0;
    devData[kBufferWriteHeaderBytes + 9] = 1;
    devData[kBufferWriteHeaderBytes + 10] = 0;
    putBufferWriteHeader(devData, 0);

    // The record is only the first quarter of its page; the rest comes along
    // through the buffer.
    if (const Result result = loader.move_spibuf_to_buf1(kConfigurationRecord))
        return result;
    if (const Result result = sendBufferWrite(loader, kRecordFinalOffset, kRecordTransferBytes))
        return result;
    return loader.write_buf1_to_flash(kConfigurationRecord);
}

} // namespace korvo
