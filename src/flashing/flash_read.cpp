/*
 * Reads flash through the boot loader and checks it against expected bytes. ReadFlash cuts a range
 * into requests that fill the loader's buffer, then copies the content out of its device data;
 * CompareFlash merges the pieces into one map sorted by address and calls ReadFlash once for each
 * page with an expected byte. In both, the first result other than kOk ends the work and is handed
 * back.
 */
#include "flashing/flash_read.h"

#include "commands/boot_loader.h"
#include "commands/flash_map.h"

#include <algorithm>
#include <map>

namespace korvo {

namespace {

// The continuous read puts its own command, address and dummy bytes before
// the content, which is fetched from there on in chunks of 20. Offsets stop
// at 127, so one read brings at most six chunks: 120 bytes in 1 + 6 requests.
constexpr int kReadContentOffset = kFlashReadPreamble;
constexpr int kChunkBytes = 20;
constexpr int kMaxReadBytes = 6 * kChunkBytes;

} // namespace

FlashBytes ReadFlash(BootLoader& loader, int address, int length)
{
    FlashBytes read;
    read.bytes.reserve(static_cast<std::size_t>(std::max(length, 0)));
    for (int done = 0; done < length;) {
        // 130 bytes take two rounds, 120 and then 10; a length of zero or less takes none and
        // gives kOk with no bytes.
        const int count = std::min(kMaxReadBytes, length - done);
        if ((read.result = loader.read_flash_to_spibuf(address + done, count)) != kOk)
            return read;
        // A count of 50 fetches at 0, 20 and 40 past the preamble; the copy below takes just the
        // 50.
        for (int offset = kReadContentOffset; offset < kReadContentOffset + count; offset += kChunkBytes) {
            if ((read.result = loader.read_spibuf(offset)) != kOk)
                return read;
        }
        const auto& devData = loader.DevData();
        for (int k = 0; k < count; ++k)
            read.bytes.push_back(devData[kReadContentOffset + k]);
        done += count;
    }
    return read;
}

FlashComparison CompareFlash(BootLoader& loader, const std::vector<FlashPiece>& pieces)
{
    std::map<int, std::uint8_t> expected;
    for (const auto& piece : pieces) {
        for (std::size_t k = 0; k < piece.bytes.size(); ++k)
            expected[piece.address + static_cast<int>(k)] = piece.bytes[k];
    }
    FlashComparison comparison;
    for (auto it = expected.begin(); it != expected.end();) {
        const int page = it->first / kFlashPageSize * kFlashPageSize;
        const auto pageEnd = expected.lower_bound(page + kFlashPageSize);
        const int first = it->first;
        // The page holds at least the key at `it`, so pageEnd lies behind it and std::prev is
        // valid.
        const int last = std::prev(pageEnd)->first;
        const FlashBytes read = ReadFlash(loader, first, last - first + 1);
        if (read.result != kOk) {
            comparison.result = read.result;
            return comparison;
        }
        for (; it != pageEnd; ++it) {
            const std::uint8_t found = read.bytes[static_cast<std::size_t>(it->first - first)];
            if (found == it->second)
                continue;
            if (comparison.differing++ == 0) {
                comparison.firstAddress = it->first;
                comparison.expected = it->second;
                comparison.found = found;
            }
        }
    }
    return comparison;
}

std::string byteHexText(std::uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4] + digits[value & 0xF];
}

} // namespace korvo
