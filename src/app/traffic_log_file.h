#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace korvo {

// The file a traffic log is written to, through a buffer large enough that a
// whole update costs a few hundred writes.
class TrafficLogFile {
public:
    // Creates the file or empties it. False, with the system's reason in
    // `error`, when it cannot be written.
    bool open(const std::string& path, std::string& error);
    std::ostream& stream() { return file_; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    std::vector<char> buffer_ = std::vector<char>(kBufferBytes);
    std::ofstream file_;
};

} // namespace korvo
