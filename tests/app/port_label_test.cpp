#include "app/port_label.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// The port label keeps what tells ports apart and drops what they all share.
TEST(PortLabel, ShowsThePartThatTellsPortsApart)
{
    struct Case {
        const char* port;
        const char* label;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/ttyACM1", "ttyACM1"},
        {"/dev/pts/3", "pts/3"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0", "FTDI_FT232R_USB_UART_A600XYZ"},
        // The second port of a two-port adapter keeps its numbers.
        {"/dev/serial/by-id/usb-FTDI_Dual_RS232-HS-if01-port0", "FTDI_Dual_RS232-HS-if01-port0"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "pci-0000:00:14.0-usb-0:2:1.0-port0"},
        {"COM3", "COM3"},
        {"\\\\.\\COM12", "COM12"},
        {"lbserver://anlage", "lbserver://anlage"},
        {"lbserver://anlage:1234", "lbserver://anlage"},
        {"lbserver://anlage:5550", "lbserver://anlage:5550"},
        {"lbserver://[::1]:1234", "lbserver://[::1]"},
        {"tcp://127.0.0.1:9", "tcp://127.0.0.1:9"},
        // Texts that name nothing stay as they are.
        {"lbserver://", "lbserver://"},
        {"0", "0"},
        {"/dev/", "/dev/"},
        {"/dev/serial/", "/dev/serial/"},
        {"", ""},
#ifdef _WIN32
        {"3", "COM3"},
#else
        {"3", "ttyS2"},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(portLabelText(c.port), c.label) << c.port;
}

} // namespace
} // namespace korvo::test
