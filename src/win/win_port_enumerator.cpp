/*
 * Lists the serial ports from a registry key that holds one value per port: the value's data is
 * the port name, the value's name is the driver's device. ports() reads the key anew on each call,
 * converts both texts to UTF-8 and sorts the result; if the key cannot be opened, the list is
 * empty.
 */
#include "win/win_port_enumerator.h"

#include "text/utf8_path.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

namespace korvo {

namespace {

std::string utf8(const std::wstring& text) { return utf8FromPath(std::filesystem::path(text)); }

// COM2 before COM10; other names after the numbered ones, by name.
bool numericOrder(const SerialPortEntry& a, const SerialPortEntry& b)
{
    // "COM10" gives 10. "COM", "COMX" and "LPT1" give 1 << 30, which puts them behind the usual
    // numbers; equal numbers are then ordered by the whole name.
    const auto number = [](const std::string& path) {
        if (path.rfind("COM", 0) != 0 || path.size() == 3 || path.find_first_not_of("0123456789", 3) != std::string::npos)
            return 1L << 30;
        return std::stol(path.substr(3));
    };
    const long na = number(a.path);
    const long nb = number(b.path);
    return na != nb ? na < nb : a.path < b.path;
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
        DWORD nameLength = 256;
        wchar_t value[256];
        // Registry strings need not end in a zero, so one character is held back: the terminator
        // written below lands at index 255 at most.
        DWORD valueBytes = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(value), &valueBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        value[valueBytes / sizeof(wchar_t)] = L'\0';
        SerialPortEntry entry;
        entry.path = utf8(value);
        // The driver's device, e.g. \Device\VCP0 (FTDI) or \Device\Serial0.
        entry.description = utf8(std::wstring(name, nameLength));
        if (!entry.path.empty())
            entries.push_back(entry);
    }
    ::RegCloseKey(key);
    std::sort(entries.begin(), entries.end(), numericOrder);
    return entries;
}

} // namespace korvo
