#include "app/port_label.h"

#include "connection/interface_port.h"
#include "connection/network_address.h"

namespace korvo {

namespace {

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool allDigits(const std::string& text, std::size_t from)
{
    return from < text.size() && text.find_first_not_of("0123456789", from) == std::string::npos;
}

// A name under /dev/serial/by-id: "usb-" MAKER_PRODUCT_SERIAL "-if" NN "-port" N.
// The interface and port numbers tell apart only the ports of one adapter
// with several: kept unless both are the first.
std::string byIdName(std::string name)
{
    if (startsWith(name, "usb-"))
        name.erase(0, 4);
    const std::string firstPort = "-if00-port0";
    if (name.size() > firstPort.size() && name.compare(name.size() - firstPort.size(), firstPort.size(), firstPort) == 0)
        name.erase(name.size() - firstPort.size());
    return name;
}

std::string devicePathName(const std::string& path)
{
    const std::string device = "/dev/";
    if (!startsWith(path, device) || path.size() == device.size() || path.back() == '/')
        return path;
    std::size_t start = path.rfind('/');
    // A bare number (/dev/pts/3) would read as a port number: keep its folder.
    if (allDigits(path, start + 1) && start + 1 > device.size())
        return path.substr(path.rfind('/', start - 1) + 1);
    const std::string name = path.substr(start + 1);
    return startsWith(path, "/dev/serial/by-id/") ? byIdName(name) : name;
}

} // namespace

std::string portLabelText(const std::string& comPortNr)
{
    if (allDigits(comPortNr, 0)) {
        std::string name;
        std::string ignored;
        return portNameFor(comPortNr, name, ignored) ? devicePathName(name) : comPortNr;
    }
    if (isNetworkPortText(comPortNr)) {
        NetworkAddress address;
        std::string ignored;
        if (!parseNetworkAddress(comPortNr, address, ignored))
            return comPortNr;
        if (address.kind == NetworkAddress::Kind::LbServer && address.port == kLbServerDefaultPort)
            return "lbserver://" + (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host);
        return networkPortText(address);
    }
    const std::string win32Device = "\\\\.\\";
    if (startsWith(comPortNr, win32Device) && comPortNr.size() > win32Device.size())
        return comPortNr.substr(win32Device.size());
    return devicePathName(comPortNr);
}

} // namespace korvo
