#pragma once

#include "commands/flash_map.h"
#include "commands/result.h"
#include "upload/upload_target.h"

#include <cstddef>
#include <string>

namespace korvo {

// Bytes each file must hold: two a value.
constexpr std::size_t kTurnoutSymbolsFileBytes = 2 * kSymbolCount * 2 * kSymbolHalfBytes;
constexpr std::size_t kSymbolAssignmentFileBytes = 2 * kAssignmentValuesWritten;
constexpr std::size_t kTurnoutListFileBytes = 2 * kTurnoutListValues;

// The three files hold 16-bit little-endian values without a header; each
// value stands for one byte, of which the low 8 bits reach the handheld. Each
// file is read whole first; when it is missing, unreadable or too short, a box
// names it, nothing is written and the result is 99. Otherwise the result is
// 0, or that of the first failing request (the block stops there).

// 16384 values: symbol 0..255, half 0..1, byte 0..31. Status "Mag.Sym.:" i.
Result UploadTurnoutSymbols(const UploadTarget& target, const std::string& path);
// 2560 values written to 0xE0000.. (a 2561st value may follow and is not
// used). Status "SymZuord:" with the 64-value block number.
Result UploadSymbolAssignment(const UploadTarget& target, const std::string& path);
// 256 values into bytes 8..263 of page 0x3F0800; the page's other bytes keep
// their content. Status "Weichenliste".
Result UploadTurnoutList(const UploadTarget& target, const std::string& path);

} // namespace korvo
