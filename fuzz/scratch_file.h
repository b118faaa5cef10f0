#pragma once

// A scratch file of this process for targets whose reader takes a file name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace korvo::fuzz {

inline void removeScratch();

inline const std::string& scratchFile()
{
    static const std::string path = [] {
        std::atexit(removeScratch);
        return "/tmp/korvo-fuzz-" + std::to_string(::getpid()) + ".dat";
    }();
    return path;
}

inline void removeScratch()
{
    std::remove(scratchFile().c_str());
}

inline bool writeScratch(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(scratchFile().c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace korvo::fuzz
