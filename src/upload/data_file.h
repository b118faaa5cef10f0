#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo {

class UserInterface;

// Shows the critical box that names a data file which could not be used.
void ShowDataFileError(UserInterface& ui, const std::string& path);

// Reads the first `minimumBytes` bytes of a data file (all that its block
// uses), before anything of it goes to the handheld. When it is missing, no
// ordinary file, cannot be read or holds fewer bytes, shows the box naming it
// and returns false.
bool ReadDataFile(UserInterface& ui, const std::string& path, std::size_t minimumBytes,
                  std::vector<std::uint8_t>& bytes);

// Value `index` of a file of 16-bit little-endian values, as the byte the
// handheld gets (its low 8 bits).
inline int lowByteOfValue(const std::vector<std::uint8_t>& bytes, std::size_t index)
{
    return bytes[2 * index];
}

// `count` values from value `first` on, as the bytes the handheld gets.
inline std::vector<std::uint8_t> lowBytesOfValues(const std::vector<std::uint8_t>& bytes, int first, int count)
{
    std::vector<std::uint8_t> values;
    for (int k = 0; k < count; ++k)
        values.push_back(bytes[2 * static_cast<std::size_t>(first + k)]);
    return values;
}

} // namespace korvo
