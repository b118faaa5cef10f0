#include "app/traffic_log_setting.h"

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
    const std::filesystem::path path(logPath);
    if (path.is_absolute())
        return logPath;
    return (std::filesystem::path(iniPath).parent_path() / path).string();
}

} // namespace korvo
