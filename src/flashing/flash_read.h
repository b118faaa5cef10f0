#pragma once

#include "commands/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvo {

class BootLoader;

// Bytes read from the handheld's flash, or the result of the request that failed.
struct FlashBytes {
    Result result = kOk;
    std::vector<std::uint8_t> bytes;
};

// Reads `length` bytes of the handheld's flash from `address` on through its
// boot loader. Stops at the first failing request (its box has been shown).
FlashBytes ReadFlash(BootLoader& loader, int address, int length);

// Bytes expected in the flash from `address` on.
struct FlashPiece {
    int address = 0;
    std::vector<std::uint8_t> bytes;
};

// What a read of the flash found against what was expected.
struct FlashComparison {
    Result result = kOk;    // of the read; the counts below are valid only when kOk
    int differing = 0;      // bytes that differ
    int firstAddress = -1;  // of the first one that differs (lowest address)
    std::uint8_t expected = 0;
    std::uint8_t found = 0;
};

// Reads back the places the pieces name and compares them: each flash page
// from its first to its last expected byte in one go (bytes in between that
// nothing expects are read, not compared). A later piece for the same byte
// replaces an earlier one. Stops at the first failing request.
FlashComparison CompareFlash(BootLoader& loader, const std::vector<FlashPiece>& pieces);

// "0x41": a byte as the boxes show it.
std::string byteHexText(std::uint8_t value);

} // namespace korvo
