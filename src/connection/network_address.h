#pragma once

#include <string>

namespace korvo {

// A port on the network in place of a serial port: "lbserver://HOST[:PORT]"
// (the LocoNet-over-TCP line protocol of layout programs, port 1234 unless
// given) or "tcp://HOST:PORT" (raw LocoNet bytes, e.g. a serial-to-network
// server). HOST is a name, an IPv4 literal or an IPv6 literal in brackets.
struct NetworkAddress {
    enum class Kind { LbServer, RawTcp };
    Kind kind = Kind::LbServer;
    std::string host;  // without brackets
    int port = 0;
};

inline constexpr int kLbServerDefaultPort = 1234;

// Whether the port text asks for a network port (it begins with one of the
// two schemes); such a text is never a device path.
bool isNetworkPortText(const std::string& text);
// Parses a network port text. False with a German description of what is wrong.
bool parseNetworkAddress(const std::string& text, NetworkAddress& address, std::string& error);
// "host:port" as the user's messages name it ("[::1]:1234" for IPv6).
std::string hostAndPort(const NetworkAddress& address);
// The address as a port text again, with its port: "lbserver://host:1234".
std::string networkPortText(const NetworkAddress& address);

} // namespace korvo
