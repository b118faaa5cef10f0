#include "commands/boot_loader.h"
#include "commands/flash_map.h"

#include <algorithm>

namespace korvo {

namespace {
constexpr int kChunkBytes = 20;
// The continuous read puts command, address and four dummy bytes before the content.
constexpr int kReadContentPosition = kFlashReadPreamble;
// A buffer offset travels in seven bits.
constexpr int kMostBufferOffset = 127;
} // namespace

// The flash access made of the buffer commands.

BytesRead BootLoader::readFlash(int flashAddress, int count, AfterFailedCommand after)
{
    BytesRead read;
    read.result = read_flash_to_spibuf(flashAddress, count);
    if (read.result != kOk && after == AfterFailedCommand::Stop)
        return read;
    const int end = kReadContentPosition + count;
    // The content is fetched from where it begins, as far as the offsets
    // reach (127): up to 120 bytes in six chunks. A longer read fetches the
    // buffer from its start.
    const int first = kReadContentPosition + kMostBytesFromContent <= kMostBufferOffset + kChunkBytes &&
                              count <= kMostBytesFromContent
                          ? kReadContentPosition
                          : 0;
    std::vector<std::uint8_t> buffer;
    for (int offset = first; offset < end; offset += kChunkBytes) {
        BytesRead chunk = read_spibuf(offset);
        if (chunk.result != kOk && (after == AfterFailedCommand::Stop || chunk.result == kStopped))
            return chunk;
        if (read.result == kOk)
            read.result = chunk.result;
        buffer.insert(buffer.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    if (read.result != kOk)
        return BytesRead{read.result, {}};
    read.bytes.assign(buffer.begin() + (kReadContentPosition - first), buffer.begin() + (end - first));
    return read;
}

Result BootLoader::writeBuffer(int address, std::span<const std::uint8_t> bytes, TransferChunk transfer)
{
    const int length = kBufferWriteHeaderBytes + static_cast<int>(bytes.size());
    if (length > static_cast<int>(bufferSeen_.size()) - 2 * kChunkBytes)
        return kFailed;
    bufferSeen_[0] = kFlashBufferWrite;
    bufferSeen_[1] = static_cast<std::uint8_t>((address >> 16) & 0xFF);
    bufferSeen_[2] = static_cast<std::uint8_t>((address >> 8) & 1);
    bufferSeen_[3] = static_cast<std::uint8_t>(address & 0xFF);
    std::copy(bytes.begin(), bytes.end(), bufferSeen_.begin() + kBufferWriteHeaderBytes);
    // Chunks at 0, 20, ...; the transfer of header and bytes goes with the
    // last one that holds some of them, or with one of its own after them.
    const int lastWithBytes = (length - 1) / kChunkBytes * kChunkBytes;
    // The chunk that starts the transfer carries its length in its 20th
    // byte: a transfer whose last byte would stand there gets a chunk of its own.
    const bool lastByteInLengthPlace = length % kChunkBytes == 0;
    const int transferOffset =
        transfer == TransferChunk::Last && !lastByteInLengthPlace ? lastWithBytes : lastWithBytes + kChunkBytes;
    const auto chunkAt = [this](int offset) {
        return std::span<const std::uint8_t, kChunkBytes>(bufferSeen_.data() + offset, kChunkBytes);
    };
    // A transfer in the first chunk carries its own command: that chunk may
    // be sent again as it is.
    if (transferOffset == 0)
        return write_to_spibuf(0, chunkAt(0), length);
    const int passes = 1 + link_.requestRetries();
    for (int pass = 1;; ++pass) {
        for (int offset = 0; offset < transferOffset; offset += kChunkBytes) {
            if (const Result result = write_to_spibuf(offset, chunkAt(offset), 0); result != kOk)
                return result;
        }
        if (!mayAsk("write_to_spibuf"))
            return kHandheldGone;
        const Exchanged exchanged = transferChunk(transferOffset, chunkAt(transferOffset), length);
        const bool refusedOrSilent = exchanged.status == ExchangeStatus::Refused || link_.lineSilent();
        if (exchanged || refusedOrSilent || pass >= passes) {
            // Given up for a missing echo: the box the link shows for one.
            if (exchanged.status == ExchangeStatus::NotSent && !link_.lineSilent())
                link_.reportNotSent();
            return resultOf(exchanged, "write_to_spibuf");
        }
        link_.countRetry();
    }
}

namespace {
// Status reads after a compare (or before the first one) while the chip reports busy.
constexpr int kStatusReads = 4;
constexpr int kStatusTransferBytes = 2;  // the command, then the status clocked out
} // namespace

Result BootLoader::readFlashStatus(std::uint8_t& status)
{
    std::array<std::uint8_t, kChunkBytes> chunk{};
    chunk[0] = kFlashStatusRead;
    for (int read = 0; read < kStatusReads; ++read) {
        if (const Result result = write_to_spibuf(0, chunk, kStatusTransferBytes); result != kOk)
            return result;
        const BytesRead answer = read_spibuf(0);
        if (answer.result != kOk)
            return answer.result;
        status = answer.bytes[1];
        if ((status & kFlashStatusReady) != 0)
            break;
    }
    return kOk;
}

Result BootLoader::compareWithBuffer1(int pageAddress, std::uint8_t& status)
{
    status = 0;
    std::array<std::uint8_t, kChunkBytes> chunk{};
    chunk[0] = kFlashCompareBuffer1;
    chunk[1] = static_cast<std::uint8_t>((pageAddress & 0xFF0000) / 0x10000);
    chunk[2] = static_cast<std::uint8_t>((pageAddress & 0xFE00) / 0x100);
    if (const Result result = write_to_spibuf(0, chunk, 4); result != kOk)
        return result;
    return readFlashStatus(status);
}

} // namespace korvo
