// The system's resolver of the Qt front ends and the stream below it, on
// numeric addresses only: no test looks a name up.
#include "qt/qt_host_resolver.h"
#include "qt/qt_tcp_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo::test {
namespace {

// A literal needs no lookup, also none in reverse: it is its own address.
TEST(QtHostResolver, AnswersANumericAddressAsItIs)
{
    for (const std::string literal : {"127.0.0.1", "::1", "fe80::1", "192.168.1.20"}) {
        std::vector<std::string> addresses{"left over"};
        ConnectError error;
        EXPECT_TRUE(qtResolveHost(literal, 1234, addresses, error)) << literal;
        EXPECT_EQ(addresses, std::vector<std::string>{literal});
    }
}

// Names are the resolver's: the stream refuses one at once rather than look it up itself.
TEST(QtTcpStream, TakesNumericAddressesOnly)
{
    QtTcpStream stream;
    ConnectError error;
    EXPECT_FALSE(stream.connect("anlage.invalid", 1234, 5.0, error));
    EXPECT_EQ(error.kind, ConnectErrorKind::Other);
    EXPECT_EQ(error.description, "no numeric address: anlage.invalid");
    EXPECT_FALSE(stream.isOpen());
}

} // namespace
} // namespace korvo::test
