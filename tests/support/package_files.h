#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvo::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes. path() has no trailing separator.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Names are UTF-8 (also on Windows).
// Writes `bytes` exactly as given (no line-end translation), creating missing
// folders on the way.
void writeTextFile(const std::string& path, const std::string& bytes);
void writeBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A named pipe at `path` (nothing ever writes into it): a reader that opened
// it would wait for ever. False on Windows, whose file system has none.
bool makeFifo(const std::string& path);
// A symbolic link at `link` to `target`. False where the system refuses
// (Windows without the privilege, Wine always); throws elsewhere.
bool makeSymlink(const std::string& target, const std::string& link);
// A file of `size` zero bytes that takes no room on disk.
void makeHugeFile(const std::string& path, std::uintmax_t size);

// A valid firmware image of 31,808 bytes with a recognisable pattern that
// differs with `seed`.
std::vector<std::uint8_t> firmwareTestImage(int seed = 0);

// The bytes of a valid firmware file: header line, version and date bytes,
// then 497 records numbered 0..496 carrying `image` (31,808 bytes).
std::vector<std::uint8_t> firmwareFileBytes(int major, int minor, int day, int month, int year,
                                            const std::vector<std::uint8_t>& image);
void writeFirmwareFile(const std::string& path, int major, int minor, int day, int month, int year,
                       const std::vector<std::uint8_t>& image);

} // namespace korvo::test
