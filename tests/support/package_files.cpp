/*
 * Builds the files and folders that tests work on, from a temporary folder that removes itself to
 * complete firmware files. The file writers all end in writeBinaryFile(), which creates missing
 * parent folders and throws on a failed write. A firmware file is put together in memory from an
 * image, such as one from firmwareTestImage(), before it is written.
 */
#include "package_files.h"

#include "package/firmware_file.h"
#include "text/utf8_path.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvo::test {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    static std::atomic<unsigned> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        // The process id keeps parallel test programs apart, the counter the folders within one of
        // them.
        const fs::path candidate =
            base / ("korvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // An existing folder gives false and the loop tries the next number; other failures throw,
        // so they cannot loop forever.
        if (fs::create_directory(candidate)) {
            path_ = utf8FromPath(candidate);
            return;
        }
    }
}

TempFolder::~TempFolder()
{
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(path_, error);
}

std::string TempFolder::file(const std::string& name) const
{
    return path_ + "/" + name;
}

void writeTextFile(const std::string& path, const std::string& bytes)
{
    writeBinaryFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void writeBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Names are UTF-8, as everywhere in the program.
    const fs::path parent = pathFromUtf8(path).parent_path();
    // A bare file name has no parent to create.
    if (!parent.empty())
        fs::create_directories(parent);
    std::ofstream file(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

bool makeFifo(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    // False tells the caller that no pipe exists here; on other systems a failure throws instead.
    return false;
#else
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the pipe " + path);
    return true;
#endif
}

bool makeSymlink(const std::string& target, const std::string& link)
{
    std::error_code error;
    fs::create_symlink(pathFromUtf8(target), pathFromUtf8(link), error);
#ifdef _WIN32
    // Windows lets only privileged users make links, and Wine none at all.
    return !error;
#else
    if (error)
        throw std::runtime_error("cannot make the link " + link);
    return true;
#endif
}

void makeHugeFile(const std::string& path, std::uintmax_t size)
{
    // The file must exist before it can be resized; growing it then needs no buffer of that size
    // in memory.
    writeBinaryFile(path, {});
    fs::resize_file(pathFromUtf8(path), size);
}

std::vector<std::uint8_t> firmwareTestImage(int seed)
{
    std::vector<std::uint8_t> image(kFirmwareImageBytes);
    // The i / 251 term keeps the pattern from repeating every 256 bytes, and the seed shifts every
    // byte. With seed 1, byte 251 is 1757 + 1 + 13 = 1771, stored as 235.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + static_cast<std::size_t>(seed) * 13) & 0xFF);
    return image;
}

std::vector<std::uint8_t> firmwareFileBytes(int major, int minor, int day, int month, int year,
                                            const std::vector<std::uint8_t>& image)
{
    // The block loop below steps through the image without checking for its end.
    if (image.size() != kFirmwareImageBytes)
        throw std::invalid_argument("a firmware image has 31808 bytes");
    std::vector<std::uint8_t> bytes(kFirmwareHeaderLine, kFirmwareHeaderLine + kFirmwareHeaderLineBytes);
    // Only the low byte is kept: a year of 2009 would be stored as 217.
    for (const int value : {major, minor, day, month, year})
        bytes.push_back(static_cast<std::uint8_t>(value));
    for (std::size_t block = 0; block < kFirmwareBlockCount; ++block) {
        // The block number precedes its data, high byte first: 258 becomes 1, 2.
        bytes.push_back(static_cast<std::uint8_t>(block >> 8));
        bytes.push_back(static_cast<std::uint8_t>(block & 0xFF));
        const auto first = image.begin() + static_cast<std::ptrdiff_t>(block * kFirmwareBlockBytes);
        bytes.insert(bytes.end(), first, first + static_cast<std::ptrdiff_t>(kFirmwareBlockBytes));
    }
    return bytes;
}

void writeFirmwareFile(const std::string& path, int major, int minor, int day, int month, int year,
                       const std::vector<std::uint8_t>& image)
{
    writeBinaryFile(path, firmwareFileBytes(major, minor, day, month, year, image));
}

} // namespace korvo::test
