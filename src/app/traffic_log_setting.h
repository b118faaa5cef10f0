#pragma once

#include <string>

namespace korvo {

// Where the window program writes its traffic log, from the optional .ini
// file beside the settings file (the device-constants file):
//
//   [Support]
//   TrafficLog=korvoupd-log.txt
//
// A relative path is taken from the .ini file's folder. Empty when the file,
// the section or the key is missing: no log.
std::string ReadTrafficLogSetting(const std::string& iniPath);

} // namespace korvo
