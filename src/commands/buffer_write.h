#pragma once

#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "commands/result.h"

namespace korvo {

// The flash chip's buffer write (kFlashBufferWrite) with its two address
// bytes and the byte position in the 512-byte page.
constexpr int kBufferWriteHeaderBytes = 4;

// Puts the four-byte buffer write header for `pagePosition` (0..511) into
// DevData entries 0..3; the data follow from entry 4 on.
void putBufferWriteHeader(DeviceData& devData, int pagePosition);

// Sends DevData to the handheld in chunks of 20 entries, at offsets 0, 20, ...
// up to `finalOffset`, and runs the SPI transfer of `spiLength` bytes (header
// and data) with the chunk at `finalOffset`. Stops at the first failing
// request and returns its result; 0 when all were acknowledged.
Result sendBufferWrite(BootLoader& loader, int finalOffset, int spiLength);

} // namespace korvo
