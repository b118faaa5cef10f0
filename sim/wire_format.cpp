/*
 * Converts between raw bus bytes and the values the simulated devices work with. Data bytes travel
 * with seven bits, so the encoders strip each top bit and gather the stripped bits in a separate
 * byte, from which the long decoder restores them. Both encoders finish through withChecksum,
 * while the decoder checks neither checksum nor length. No function keeps state between calls.
 */
#include "wire_format.h"

#include "loconet/message_forms.h"
#include "text/windows1252.h"

#include <cstdio>

namespace korvo::sim {

std::uint8_t checksumOf(const Bytes& bytesWithoutChecksum)
{
    std::uint8_t sum = 0xFF;
    for (std::uint8_t b : bytesWithoutChecksum)
        sum ^= b;
    return sum;
}

Bytes withChecksum(Bytes bytesWithoutChecksum)
{
    const std::uint8_t sum = checksumOf(bytesWithoutChecksum);
    bytesWithoutChecksum.push_back(sum);
    return bytesWithoutChecksum;
}

bool checksumValid(const Bytes& message)
{
    // Folding in the checksum as well must give 0xFF: A0 has checksum 5F, and A0 ^ 5F = FF.
    std::uint8_t sum = 0;
    for (std::uint8_t b : message)
        sum ^= b;
    return !message.empty() && sum == 0xFF;
}

int messageLengthFromOpcode(std::uint8_t opcode)
{
    // The top three bits choose the length. Bytes below 0x80 also give 0, so 0 alone does not
    // prove that a length byte follows.
    switch (opcode & 0xE0) {
    case 0x80: return 2;
    case 0xA0: return 4;
    case 0xC0: return 6;
    default: return 0;
    }
}

// Reads indices 5 to 29, so the caller must pass at least 30 bytes. Header 0x32 gives group code
// 3, and its bit 1 turns the group's second byte from 0x05 into 0x85.
void decodeLongMessage(const Bytes& message, GroupCodes& groupCodes, std::array<std::uint8_t, 20>& data)
{
    for (std::size_t g = 0; g < 5; ++g) {
        const std::uint8_t header = message[5 + 5 * g];
        groupCodes[g] = (header >> 4) & 7;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::uint8_t top = (header >> j) & 1 ? 0x80 : 0x00;
            data[4 * g + j] = static_cast<std::uint8_t>((message[6 + 5 * g + j] & 0x7F) | top);
        }
    }
}

Bytes encodeLongMessage(std::uint8_t opcode, const std::array<std::uint8_t, 3>& header,
                        const GroupCodes& groupCodes, const std::array<std::uint8_t, 20>& data)
{
    Bytes message{opcode, kLongMessageLength, header[0], header[1], header[2]};
    for (std::size_t g = 0; g < 5; ++g) {
        std::uint8_t groupHeader = static_cast<std::uint8_t>((groupCodes[g] & 7) << 4);
        for (std::size_t j = 0; j < 4; ++j)
            if (data[4 * g + j] & 0x80)
                groupHeader |= static_cast<std::uint8_t>(1u << j);
        message.push_back(groupHeader);
        for (std::size_t j = 0; j < 4; ++j)
            message.push_back(data[4 * g + j] & 0x7F);
    }
    return withChecksum(message);
}

Bytes encodeShortMessage(std::uint8_t opcode, const std::array<std::uint8_t, 3>& header, int command,
                         const std::array<std::uint8_t, 7>& data)
{
    // The final 0 reserves index 6 for the top bits, which the loop fills while appending: 0x81 in
    // data[2] appends 0x01 and sets bit 2.
    Bytes message{
        opcode, kShortMessageLength, header[0], header[1], header[2], static_cast<std::uint8_t>(command & 0x7F), 0};
    for (std::size_t i = 0; i < 7; ++i) {
        if (data[i] & 0x80)
            message[6] |= static_cast<std::uint8_t>(1u << i);
        message.push_back(data[i] & 0x7F);
    }
    return withChecksum(message);
}

std::vector<std::uint8_t> displayCodes(const std::string& utf8)
{
    // Paired with symbolCodes by position, so both must change together; the codes are not
    // consecutive, as '/' is 44 and ':' 43.
    static const std::string symbols = " +-./:=_?<>^|]";
    static const std::uint8_t symbolCodes[] = {39, 40, 41, 42, 44, 43, 45, 46, 47, 48, 49, 50, 51, 52};
    std::vector<std::uint8_t> codes;
    for (const std::string& c : utf8Characters(utf8)) {
        std::uint8_t code = 39;
        if (c.size() == 1) {
            const char ch = c[0];
            if (ch >= '0' && ch <= '9')
                code = static_cast<std::uint8_t>(ch - '0');
            else if (ch >= 'A' && ch <= 'Z')
                code = static_cast<std::uint8_t>(10 + ch - 'A');
            else if (const auto at = symbols.find(ch); at != std::string::npos)
                code = symbolCodes[at];
        } else if (c == "Ä") {
            code = 36;
        } else if (c == "Ö") {
            code = 37;
        } else if (c == "Ü") {
            code = 38;
        }
        codes.push_back(code);
    }
    return codes;
}

std::string hexText(const Bytes& bytes)
{
    std::string text;
    char item[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(item, sizeof item, "%02X", b);
        if (!text.empty())
            text += ' ';
        text += item;
    }
    return text;
}

} // namespace korvo::sim
