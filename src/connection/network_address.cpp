/*
 * Converts between the text of a network port and its kind, host and port number.
 * parseNetworkAddress takes off the scheme, splits host from port and then checks both, describing
 * the first thing wrong. networkPortText goes the other way through hostAndPort, which puts back
 * the brackets the parser removed.
 */
#include "connection/network_address.h"

#include "text/number_text.h"

namespace korvo {

namespace {

constexpr const char* kLbServerScheme = "lbserver://";
constexpr const char* kRawTcpScheme = "tcp://";

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool parsePort(const std::string& text, int& port)
{
    long long value = 0;
    // The digits-only test comes first, so a sign or blank is refused whatever parseWholeNumber
    // accepts.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || !parseWholeNumber(text, value) ||
        value < 1 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

} // namespace

bool isNetworkPortText(const std::string& text)
{
    return startsWith(text, kLbServerScheme) || startsWith(text, kRawTcpScheme);
}

bool parseNetworkAddress(const std::string& text, NetworkAddress& address, std::string& error)
{
    std::string rest;
    if (startsWith(text, kLbServerScheme)) {
        address.kind = NetworkAddress::Kind::LbServer;
        rest = text.substr(std::string(kLbServerScheme).size());
    } else if (startsWith(text, kRawTcpScheme)) {
        address.kind = NetworkAddress::Kind::RawTcp;
        rest = text.substr(std::string(kRawTcpScheme).size());
    } else {
        error = "Keine Netzwerkadresse: " + text;
        return false;
    }
    // A slash after the port ("tcp://host:2000/") is a habit of URLs; nothing may follow it.
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::string portText;
    bool hasPort = false;
    if (startsWith(rest, "[")) {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            error = "Ungültige Netzwerkadresse: " + text;
            return false;
        }
        address.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                error = "Ungültige Netzwerkadresse: " + text;
                return false;
            }
            hasPort = true;
            portText = after.substr(1);
        }
    } else {
        const auto colon = rest.rfind(':');
        // More than one colon without brackets: an IPv6 literal without a port.
        if (colon != std::string::npos && rest.find(':') == colon) {
            address.host = rest.substr(0, colon);
            hasPort = true;
            portText = rest.substr(colon + 1);
        } else {
            address.host = rest;
        }
    }
    // Also stops a path or user part, as in "host/x" or "user@host", from being taken as a host
    // name.
    if (address.host.empty() || address.host.find_first_of(" \t/?#@") != std::string::npos) {
        error = "Ungültige Netzwerkadresse: " + text;
        return false;
    }
    if (hasPort) {
        if (!parsePort(portText, address.port)) {
            error = "Ungültige Portnummer in " + text;
            return false;
        }
    } else if (address.kind == NetworkAddress::Kind::LbServer) {
        address.port = kLbServerDefaultPort;
    } else {
        // A serial-to-network server has no usual port.
        error = "Port fehlt in " + text + " (tcp://Rechner:Port)";
        return false;
    }
    return true;
}

std::string hostAndPort(const NetworkAddress& address)
{
    // Without brackets "::1" and its port would run together as "::1:1234".
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::string networkPortText(const NetworkAddress& address)
{
    return (address.kind == NetworkAddress::Kind::LbServer ? kLbServerScheme : kRawTcpScheme) + hostAndPort(address);
}

} // namespace korvo
