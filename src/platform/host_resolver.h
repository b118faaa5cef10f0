#pragma once

#include "platform/byte_stream.h"

#include <functional>
#include <string>
#include <vector>

namespace korvo {

// Turns the host of a network port text (a name, an IPv4 or an IPv6 literal)
// and its port into the numeric addresses to connect to, in the order to try
// them ("192.168.1.20", "fe80::1"). False with the error when there is none:
// UnknownHost when the name is not known. The front ends plug in the
// system's resolver; a literal is answered as it is, without asking anyone.
using HostResolver =
    std::function<bool(const std::string& host, int port, std::vector<std::string>& addresses, ConnectError& error)>;

} // namespace korvo
