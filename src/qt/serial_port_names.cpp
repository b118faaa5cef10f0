/*
 * Turns port entries and the settings' port text into strings to show or store. A listing is built
 * by portListText from one portListEntry per port, which takes its USB part from usbIds.
 * portShortName and portDeviceName start from the settings' text instead, one shortening it, the
 * other expanding it.
 */
#include "qt/serial_port_names.h"

#include "connection/interface_port.h"

#include <cstdio>

namespace korvo {

namespace {

std::string usbIds(const SerialPortEntry& entry)
{
    if (!entry.vendorId || !entry.productId)
        return {};
    // Two ids of four hex digits, a colon and the terminating NUL take 10 bytes.
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", unsigned{*entry.vendorId}, unsigned{*entry.productId});
    return std::string("USB ") + ids;
}

} // namespace

std::string portListEntry(const SerialPortEntry& entry)
{
    std::string details;
    // Puts the comma only between parts, so a missing maker or id leaves no stray separator.
    auto add = [&details](const std::string& part) {
        if (!part.empty())
            details += (details.empty() ? "" : ", ") + part;
    };
    // The maker often begins the description already.
    if (entry.description.find(entry.manufacturer) == std::string::npos)
        add(entry.manufacturer);
    add(usbIds(entry));

    std::string text = entry.path;
    if (!entry.description.empty()) {
        text += " – " + entry.description;
        if (!details.empty())
            text += " (" + details + ")";
    } else if (!details.empty()) {
        text += " – " + details;
    }
    return text;
}

std::string portListText(const SerialPortEnumerator& enumerator)
{
    const std::vector<SerialPortEntry> entries = enumerator.ports();
    if (entries.empty())
        return "Keine seriellen Ports gefunden.\n";
    std::string text;
    for (const SerialPortEntry& entry : entries)
        text += portListEntry(entry) + "\n";
    return text;
}

// On Windows COM3 becomes 3, while COM alone or COM3x stays whole.
std::string portSettingsText(const SerialPortEntry& entry)
{
#ifdef _WIN32
    // The settings keep a COM port as its number.
    if (entry.path.rfind("COM", 0) == 0 && entry.path.size() > 3 &&
        entry.path.find_first_not_of("0123456789", 3) == std::string::npos)
        return entry.path.substr(3);
#endif
    return entry.path;
}

std::string portShortName(const std::string& comPortNr)
{
    const std::string device = "/dev/";
    if (comPortNr.rfind(device, 0) != 0 || comPortNr.size() == device.size() || comPortNr.back() == '/')
        return comPortNr;
    // For /dev/pts/3 the last slash is at index 8; as only digits follow, the search resumes at 7,
    // finds the slash at 4, and the result is pts/3.
    std::size_t start = comPortNr.rfind('/');
    // A bare number (/dev/pts/3) would read as a port number: keep its folder.
    if (comPortNr.find_first_not_of("0123456789", start + 1) == std::string::npos && start + 1 > device.size())
        start = comPortNr.rfind('/', start - 1);
    return comPortNr.substr(start + 1);
}

std::string portDeviceName(const std::string& comPortNr)
{
    std::string name;
    std::string ignored;
    // The name counts only when portNameFor returns true; otherwise the input comes back
    // unchanged.
    return portNameFor(comPortNr, name, ignored) ? name : comPortNr;
}

} // namespace korvo
