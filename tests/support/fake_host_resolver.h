#pragma once

#include "platform/host_resolver.h"

#include <map>
#include <string>
#include <vector>

namespace korvo::test {

// A resolver that never asks the system: a numeric address is answered as it
// is, a name of the table with its addresses, every other name is not found.
class FakeHostResolver {
public:
    HostResolver resolver()
    {
        return [this](const std::string& host, int, std::vector<std::string>& addresses, ConnectError& error) {
            asked.push_back(host);
            addresses.clear();
            if (host.find(':') != std::string::npos || host.find_first_not_of("0123456789.") == std::string::npos) {
                addresses.push_back(host);
                return true;
            }
            if (const auto found = names.find(host); found != names.end() && !found->second.empty()) {
                addresses = found->second;
                return true;
            }
            error.kind = ConnectErrorKind::UnknownHost;
            error.description = "not in the test's table";
            return false;
        };
    }

    std::map<std::string, std::vector<std::string>> names;
    std::vector<std::string> asked;   // every host, in order
};

} // namespace korvo::test
