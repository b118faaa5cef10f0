/*
 * Opens the log's stream over its own buffer and turns a failure into text for the user, from
 * errno or, failing that, a fixed sentence.
 */
#include "app/traffic_log_file.h"

#include "text/system_error_text.h"
#include "text/utf8_path.h"

#include <cerrno>
#include <system_error>

namespace korvo {

bool TrafficLogFile::open(const std::string& path, std::string& error)
{
    // The buffer is given before opening; afterwards the library may ignore it.
    file_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    // Cleared first, so an old code from an earlier call cannot pass for this failure's reason.
    errno = 0;
    file_.open(pathFromUtf8(path), std::ios::out | std::ios::trunc | std::ios::binary);
    if (file_.is_open())
        return true;
    const int number = errno;
    error = systemErrorText(number);
    if (error.empty())
        error = number != 0 ? std::generic_category().message(number) : "Die Datei lässt sich nicht anlegen.";
    return false;
}

} // namespace korvo
