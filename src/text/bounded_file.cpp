#include "text/bounded_file.h"

#include "text/utf8_path.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace korvo {

bool readFileStart(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    // A name with a NUL in it would silently open a shorter name.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(pathFromUtf8(path), error))
        return false;
    std::FILE* file = openFileUtf8(path, "rb");
    if (!file)
        return false;
    // Grown as the file delivers, so a short file costs no more than its size.
    constexpr std::size_t kChunkBytes = 64 * 1024;
    std::size_t total = 0;
    while (total < maxBytes) {
        const std::size_t want = std::min(kChunkBytes, maxBytes - total);
        bytes.resize(total + want);
        const std::size_t got = std::fread(bytes.data() + total, 1, want, file);
        total += got;
        if (got < want)
            break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    bytes.resize(failed ? 0 : total);
    return !failed;
}

bool readTextFile(const std::string& path, std::size_t maxBytes, std::string& bytes, bool& cut)
{
    bytes.clear();
    cut = false;
    std::vector<std::uint8_t> raw;
    if (!readFileStart(path, maxBytes + 1, raw))
        return false;
    cut = raw.size() > maxBytes;
    if (cut)
        raw.resize(maxBytes);
    bytes.assign(raw.begin(), raw.end());
    return true;
}

} // namespace korvo
