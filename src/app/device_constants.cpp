#include "app/device_constants.h"

#include "app/ini_file.h"
#include "text/text_file.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace korvo {

namespace {

// On failure, bytes may already hold the items before the bad one, so its content counts only when
// true is returned. Empty text succeeds with no bytes, and a comma at the very end adds no item.
bool parseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        item = trimBlanks(item);
        if (item.empty() || item.size() > 2)
            return false;
        unsigned value = 0;
        for (char c : item) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            // "4B" gives 4 first, then 4 * 16 + 11 = 75.
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                          ? c - '0'
                                                          : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
        }
        if (value > 0x7F)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

template <std::size_t N>
void assignBytes(const std::string& text, std::array<std::uint8_t, N>& target)
{
    std::vector<std::uint8_t> bytes;
    if (parseHexBytes(text, bytes) && bytes.size() == N) {
        for (std::size_t i = 0; i < N; ++i)
            target[i] = bytes[i];
    }
}

} // namespace

DeviceConstants ReadDeviceConstants(const std::string& path)
{
    DeviceConstants constants;
    forEachIniValue(path, "[Device]", kMaxDeviceConstantsFileBytes, [&](const std::string& key, const std::string& value) {
        if (key == "LnModeConfirm") {
            bool hex = value.size() == 4;
            for (char c : value)
                hex = hex && std::isxdigit(static_cast<unsigned char>(c));
            if (hex)
                constants.LnModeConfirm = value;
        } else if (key == "StationEntryKey") {
            assignBytes(value, constants.StationEntryKey);
        } else if (key == "RestartConfirmation") {
            assignBytes(value, constants.RestartConfirmation);
        } else if (key == "ProgramEachRecord" || key == "VerifyData" || key == "WriteAll") {
            if (value == "0" || value == "1")
                (key == "VerifyData" ? constants.VerifyData
                 : key == "WriteAll" ? constants.WriteAll
                                     : constants.ProgramEachRecord) = value == "1";
        } else if (key == "RequestRetries") {
            const bool digits = !value.empty() && value.size() <= 2 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
            if (const int retries = digits ? std::stoi(value) : -1; retries >= 0 && retries <= kMaxRequestRetries)
                constants.RequestRetries = retries;
        }
    });
    return constants;
}

std::string deviceConstantsPathFor(const std::string& settingsPath)
{
    const auto dot = settingsPath.find_last_of('.');
    const auto slash = settingsPath.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "conf.d/korvo" becomes "conf.d/korvo.ini",
    // while "conf.d/korvo.cfg" has its ending replaced.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return settingsPath + ".ini";
    return settingsPath.substr(0, dot) + ".ini";
}

} // namespace korvo
