#pragma once

#include "commands/flash_map.h"
#include "commands/result.h"

#include <array>
#include <cstdint>

namespace korvo {

class BootLoader;
struct UnchangedCheck;

using FirmwareBlock = std::array<std::uint8_t, kBlockBytes>;
// The blocks written into the current page, by page position, until the page
// is verified.
using PageCopyTable = std::array<std::array<std::uint8_t, kBlockBytes>, kBlocksPerPage>;

// Page address of a firmware block: 0x300000 + (block div 8) * 512.
int firmwarePageAddress(int blockNumber);

// Writes one 64-byte block into the flash chip's buffer 1 at its place in the
// page; after the eighth block of a page it programs the page and reads it
// back - unless `check` finds that the page already holds these eight blocks.
// `pagePosition` receives blockNumber AND 7. Returns kOk, kFailed (a buffer
// write got no acknowledgement) or kPageNotVerified.
Result WriteFlashBlock(BootLoader& loader, PageCopyTable& PageCopy, int blockNumber, const FirmwareBlock& block,
                       int& pagePosition, UnchangedCheck* check = nullptr);

// Reads positions 0..lastPosition of the page back and compares them with
// PageCopy. A wrong byte ends it at once (kPageNotVerified); failing
// read commands restart the pass, six broken passes give kPageNotVerified
// (and set `readsFailed`).
Result VerifyFlashPage(BootLoader& loader, const PageCopyTable& PageCopy, int pageAddress, int lastPosition,
                       bool* readsFailed = nullptr);

} // namespace korvo
