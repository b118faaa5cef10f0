#pragma once

#include "loconet/message_forms.h"
#include "platform/serial_port.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::sim {

// The devices' side of the LocoNet message forms: what the handheld and the
// command station decode and encode. Kept apart from the PC's own code on
// purpose, so the simulator checks it instead of mirroring it.

// LocoNet checksum: 0xFF exclusive-or every byte before it.
std::uint8_t checksumOf(const Bytes& bytesWithoutChecksum);
Bytes withChecksum(Bytes bytesWithoutChecksum);
bool checksumValid(const Bytes& message);
// 2, 4 or 6 from the opcode; 0 when the length byte follows.
int messageLengthFromOpcode(std::uint8_t opcode);

// 31-byte form: five groups of a header byte (group code in bits 4..6, top
// bits of the four following data bytes in bits 0..3) and four data bytes.
void decodeLongMessage(const Bytes& message, GroupCodes& groupCodes, std::array<std::uint8_t, 20>& data);
Bytes encodeLongMessage(std::uint8_t opcode, const std::array<std::uint8_t, 3>& header,
                        const GroupCodes& groupCodes, const std::array<std::uint8_t, 20>& data);
// 15-byte form: command code, one byte of top bits, seven data bytes.
Bytes encodeShortMessage(std::uint8_t opcode, const std::array<std::uint8_t, 3>& header, int command,
                         const std::array<std::uint8_t, 7>& data);

// The handheld display's character codes for a UTF-8 text, character by
// character as given: the display has no lower-case letters, so they and
// every other character without a code become blanks (code 39), which lets a
// test preload a text that no upper-case search finds.
std::vector<std::uint8_t> displayCodes(const std::string& utf8);

// "ED 1F 08 ..." for logs and violation texts.
std::string hexText(const Bytes& bytes);

} // namespace korvo::sim
