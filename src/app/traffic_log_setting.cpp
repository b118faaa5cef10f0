#include "app/traffic_log_setting.h"

#include "text/utf8_path.h"

#include "app/device_constants.h"
#include "app/ini_file.h"

#include <filesystem>

namespace korvo {

std::string ReadTrafficLogSetting(const std::string& iniPath)
{
    std::string logPath;
    forEachIniValue(iniPath, "[Support]", kMaxDeviceConstantsFileBytes,
                    [&logPath](const std::string& key, const std::string& value) {
                        if (key == "TrafficLog")
                            logPath = value;
                    });
    if (logPath.empty())
        return logPath;
    // On Windows \logs\x.txt names a folder of the current drive: also taken as it stands.
    const std::filesystem::path path = pathFromUtf8(logPath);
    if (path.is_absolute() || path.has_root_directory())
        return logPath;
    // Joined as text, so that the separators given stay as they were.
    std::size_t cut = iniPath.size();
    while (cut > 0 && !isPathSeparator(iniPath[cut - 1]))
        --cut;
    return iniPath.substr(0, cut) + logPath;
}

} // namespace korvo
