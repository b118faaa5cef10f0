#pragma once

#include "platform/host_resolver.h"

namespace korvo {

// The system's resolver through QHostInfo. A numeric address is answered as
// it is: QHostInfo would look its name up in reverse.
bool qtResolveHost(const std::string& host, int port, std::vector<std::string>& addresses, ConnectError& error);

} // namespace korvo
