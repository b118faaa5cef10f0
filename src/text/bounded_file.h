#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo {

// Reads at most `maxBytes` from the start of the file at `path`. False when
// the name is empty or holds a NUL byte, when it names no ordinary file (a
// folder, pipe or device could block or never end), or when it cannot be
// opened or a read fails; a file shorter than `maxBytes` is not an error.
bool readFileStart(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// Reads a whole text file of at most `maxBytes` with readFileStart. A longer
// file is read up to the bound and `cut` is set, so that its reader treats
// what stands at the bound as a malformed line.
bool readTextFile(const std::string& path, std::size_t maxBytes, std::string& bytes, bool& cut);

} // namespace korvo
