/*
 * Takes the list of ports from the registry and joins it with the device manager's records, which
 * add a better description and a maker but no ports of their own. ports() reads the registry
 * first, then matches the pairs from portDeviceNames() against it by exact port name, and sorts at
 * the end. No state is kept between calls. If the registry key cannot be opened, the list is empty
 * and the device manager is not asked.
 */
#include "win/win_port_enumerator.h"

#include "text/utf8_path.h"

#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <filesystem>

namespace korvo {

namespace {

std::string utf8(const std::wstring& text) { return utf8FromPath(std::filesystem::path(text)); }

// COM2 before COM10; other names after the numbered ones, by name.
bool numericOrder(const SerialPortEntry& a, const SerialPortEntry& b)
{
    // "COM10" gives 10. "COM", "COM3A" or a name with another start gives 1 << 30, which still
    // fits the 32-bit long of Windows and puts the name behind the usual numbers.
    const auto number = [](const std::string& path) {
        if (path.rfind("COM", 0) != 0 || path.size() == 3 || path.find_first_not_of("0123456789", 3) != std::string::npos)
            return 1L << 30;
        return std::stol(path.substr(3));
    };
    const long na = number(a.path);
    const long nb = number(b.path);
    return na != nb ? na < nb : a.path < b.path;
}

// The ports class of the device manager ({4D36E978-E325-11CE-BFC1-08002BE10318}).
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

std::wstring deviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property)
{
    // The buffer is zeroed and the call is offered one character less, so the text ends in a null
    // even if the stored string has none. A property that is missing, too long or not a string
    // gives an empty text.
    wchar_t text[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                             sizeof text - sizeof(wchar_t), nullptr) ||
        type != REG_SZ)
        return {};
    return text;
}

// What the device manager calls each port ("USB Serial Port (COM3)") and
// who made it, by port name.
struct DeviceNames {
    std::string friendly;
    std::string manufacturer;
};
std::vector<std::pair<std::string, DeviceNames>> portDeviceNames()
{
    std::vector<std::pair<std::string, DeviceNames>> names;
    HDEVINFO devices = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return names;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t port[64] = {};
        DWORD bytes = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const bool named = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &bytes) ==
                               ERROR_SUCCESS &&
                           type == REG_SZ;
        ::RegCloseKey(key);
        // A device without a port name has nothing to be matched by. Printer ports of this class
        // may get a pair, but ports() ignores names it has not listed.
        if (!named)
            continue;
        names.push_back({utf8(port), DeviceNames{utf8(deviceProperty(devices, device, SPDRP_FRIENDLYNAME)),
                                                 utf8(deviceProperty(devices, device, SPDRP_MFG))}});
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

} // namespace

std::vector<SerialPortEntry> WinSerialPortEnumerator::ports() const
{
    std::vector<SerialPortEntry> entries;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return entries;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Both lengths are set anew for each value because RegEnumValueW overwrites them. This one
        // counts characters, valueBytes counts bytes.
        DWORD nameLength = 256;
        wchar_t value[256];
        DWORD valueBytes = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(value), &valueBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // Registry strings need not end in a null. At most 510 bytes come back, so the index is at
        // most 255, the last element.
        value[valueBytes / sizeof(wchar_t)] = L'\0';
        SerialPortEntry entry;
        entry.path = utf8(value);
        // The driver's device, e.g. \Device\VCP0 (FTDI) or \Device\Serial0.
        entry.description = utf8(std::wstring(name, nameLength));
        if (!entry.path.empty())
            entries.push_back(entry);
    }
    ::RegCloseKey(key);
    // The device manager's names where it has the port.
    for (const auto& [port, names] : portDeviceNames()) {
        for (SerialPortEntry& entry : entries) {
            // Without a friendly name the driver's device stays as the description, and the maker
            // is not filled in either.
            if (entry.path != port || names.friendly.empty())
                continue;
            entry.description = names.friendly;
            entry.manufacturer = names.manufacturer;
        }
    }
    std::sort(entries.begin(), entries.end(), numericOrder);
    return entries;
}

} // namespace korvo
