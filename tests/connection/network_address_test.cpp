// Network port texts: what they stand for, and what the port text of the
// settings is turned into.
#include "connection/interface_port.h"
#include "connection/network_address.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// A network port text with the parts it must parse into. The host is expected without brackets,
// while hostAndPort puts them back around an IPv6 address: "::1" with port 1234 gives
// "[::1]:1234".
struct AddressCase {
    const char* text;
    NetworkAddress::Kind kind;
    const char* host;
    int port;
    const char* hostAndPort;
};

class NetworkAddresses : public ::testing::TestWithParam<AddressCase> {};

// Checks both directions: the text is parsed into its parts, then the text written from those
// parts is parsed again.
TEST_P(NetworkAddresses, ParseIntoKindHostAndPort)
{
    const auto& c = GetParam();
    // The prefix check must accept the text too, not just the parser.
    ASSERT_TRUE(isNetworkPortText(c.text));
    NetworkAddress address;
    std::string error;
    ASSERT_TRUE(parseNetworkAddress(c.text, address, error)) << error;
    EXPECT_EQ(address.kind, c.kind);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(hostAndPort(address), c.hostAndPort);
    // The text names the same address again.
    NetworkAddress again;
    // The regenerated text may differ from the one in the case, for example by a port that was
    // left out at first, so the parsed results are compared rather than the texts. The kind is not
    // compared a second time.
    ASSERT_TRUE(parseNetworkAddress(networkPortText(address), again, error));
    EXPECT_EQ(hostAndPort(again), c.hostAndPort);
}

using K = NetworkAddress::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkAddresses,
    ::testing::Values(AddressCase{"lbserver://127.0.0.1:1234", K::LbServer, "127.0.0.1", 1234, "127.0.0.1:1234"},
                      AddressCase{"lbserver://anlage", K::LbServer, "anlage", 1234, "anlage:1234"},
                      AddressCase{"lbserver://anlage.local:5550/", K::LbServer, "anlage.local", 5550,
                                  "anlage.local:5550"},
                      AddressCase{"lbserver://[::1]", K::LbServer, "::1", 1234, "[::1]:1234"},
                      AddressCase{"lbserver://fe80::1", K::LbServer, "fe80::1", 1234, "[fe80::1]:1234"},
                      AddressCase{"tcp://[::1]:2000", K::RawTcp, "::1", 2000, "[::1]:2000"},
                      AddressCase{"tcp://192.168.1.20:4001", K::RawTcp, "192.168.1.20", 4001,
                                  "192.168.1.20:4001"}));

// The parameter is the bare text, with no name generator, so a failing test is identified by its
// index in the list below.
class BadNetworkAddresses : public ::testing::TestWithParam<const char*> {};

// A refusal must come with a description, and portNameFor has to pass on that same description
// instead of wording its own.
TEST_P(BadNetworkAddresses, AreRefusedWithADescription)
{
    NetworkAddress address;
    std::string error;
    EXPECT_FALSE(parseNetworkAddress(GetParam(), address, error));
    EXPECT_FALSE(error.empty());
    // Opening the port refuses it with the same description.
    std::string name, portError;
    EXPECT_FALSE(portNameFor(GetParam(), name, portError));
    EXPECT_EQ(portError, error);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadNetworkAddresses,
                         ::testing::Values("lbserver://", "lbserver://:1234", "lbserver://host:0",
                                           "lbserver://host:65536", "lbserver://host:12a", "lbserver://[::1",
                                           "lbserver://[::1]x", "tcp://host", "tcp://host:", "tcp://a b:1",
                                           "tcp://user@host:1", "tcp://host:1/x"));

// For refused texts the name stays empty in the cases and is not compared.
struct PortTextCase {
    const char* text;
    bool accepted;
    const char* name;
};

class PortTexts : public ::testing::TestWithParam<PortTextCase> {};

// portNameFor serves serial devices and servers alike: a network text comes back as it was given,
// while a number is turned into the platform's device name, such as 4 into COM4 or /dev/ttyS3.
TEST_P(PortTexts, NameTheDeviceOrTheServer)
{
    const auto& c = GetParam();
    std::string name, error;
    EXPECT_EQ(portNameFor(c.text, name, error), c.accepted) << error;
    // The name is checked only after acceptance, so the test sets no rule for what a refused text
    // leaves in it.
    if (c.accepted) {
        EXPECT_EQ(name, c.name);
    }
}

#ifdef _WIN32
// On Windows a number is a COM port; a device path is no port text.
INSTANTIATE_TEST_SUITE_P(Cases, PortTexts,
                         ::testing::Values(PortTextCase{"lbserver://localhost", true, "lbserver://localhost"},
                                           PortTextCase{"tcp://127.0.0.1:3000", true, "tcp://127.0.0.1:3000"},
                                           PortTextCase{"4", true, "COM4"}, PortTextCase{"/dev/ttyUSB0", false, ""},
                                           PortTextCase{"COM5", false, ""}, PortTextCase{"", false, ""},
                                           PortTextCase{"http://host:80", false, ""}));
#else
// Outside Windows a number is a /dev/ttyS device, a path is taken.
INSTANTIATE_TEST_SUITE_P(Cases, PortTexts,
                         ::testing::Values(PortTextCase{"lbserver://localhost", true, "lbserver://localhost"},
                                           PortTextCase{"tcp://127.0.0.1:3000", true, "tcp://127.0.0.1:3000"},
                                           PortTextCase{"4", true, "/dev/ttyS3"},
                                           PortTextCase{"/dev/ttyUSB0", true, "/dev/ttyUSB0"},
                                           // a link that socat makes
                                           PortTextCase{"/tmp/ttyV0", true, "/tmp/ttyV0"},
                                           PortTextCase{"./ttyV0", true, "./ttyV0"},
                                           PortTextCase{"COM5", false, ""}, PortTextCase{"", false, ""},
                                           PortTextCase{"http://host:80", false, ""}));
#endif

// Type 1 turns into 3 when the port text is a network address, so the command station's start-up
// is not used there. Type 2 stays 2 even with a network address, and type 1 stays 1 with a device
// path: both the type and the port text decide.
TEST(EffectiveInterfaceType, NetworkPortsBehaveAsADirectInterface)
{
    EXPECT_EQ(effectiveInterfaceType(1, "lbserver://host"), 3);
    EXPECT_EQ(effectiveInterfaceType(1, "tcp://host:2000"), 3);
    EXPECT_EQ(effectiveInterfaceType(3, "tcp://host:2000"), 3);
    EXPECT_EQ(effectiveInterfaceType(2, "tcp://host:2000"), 2);
    EXPECT_EQ(effectiveInterfaceType(1, "/dev/ttyUSB0"), 1);
}

} // namespace
} // namespace korvo::test
