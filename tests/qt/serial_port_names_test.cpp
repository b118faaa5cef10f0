/*
 * Pins down the texts made from a serial port: its list entry, the whole list, its short name and
 * its device name. Tables compare the functions with exact strings, and a fake enumerator supplies
 * the ports of the list. No real port is touched, so the results do not depend on the machine.
 */
#include "fake_port_enumerator.h"
#include "qt/serial_port_names.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// What the dialog's list and `korvoupd-cli --list-ports` show of a port.
TEST(SerialPortNames, AnEntryNamesPathDeviceMakerAndUsbIds)
{
    struct Case {
        SerialPortEntry entry;
        const char* shown;
    };
    // The maker appears only together with the USB ids, and these only if both are known: Prolific
    // without ids is dropped, and so is a vendor id alone. Ids have four hex digits, so 0x0043 is
    // shown as 0043.
    const Case cases[] = {
        {{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", 0x0403, 0x6001},
         "/dev/ttyUSB0 – FT232R USB UART (FTDI, USB 0403:6001)"},
        {{"/dev/ttyS0", "", "", std::nullopt, std::nullopt}, "/dev/ttyS0"},
        {{"/dev/ttyACM0", "", "Arduino", 0x2341, 0x0043}, "/dev/ttyACM0 – Arduino, USB 2341:0043"},
        {{"/dev/ttyUSB1", "Prolific USB-Serial", "Prolific", std::nullopt, std::nullopt},
         "/dev/ttyUSB1 – Prolific USB-Serial"},
        {{"/dev/ttyAMA0", "PL011 UART", "", std::nullopt, std::nullopt}, "/dev/ttyAMA0 – PL011 UART"},
        {{"/dev/ttyUSB2", "", "", 0x10c4, std::nullopt}, "/dev/ttyUSB2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portListEntry(c.entry), c.shown);
}

TEST(SerialPortNames, TheListHasALineAPortOrSaysThereIsNone)
{
    FakePortEnumerator ports;
    // With no ports the list is a sentence, not an empty text.
    EXPECT_EQ(portListText(ports), "Keine seriellen Ports gefunden.\n");
    ports.entries = {{"/dev/ttyS0", "", "", std::nullopt, std::nullopt},
                     {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", 0x0403, 0x6001}};
    EXPECT_EQ(portListText(ports), "/dev/ttyS0\n/dev/ttyUSB0 – FT232R USB UART (FTDI, USB 0403:6001)\n");
}

TEST(SerialPortNames, ShortNamesStayUnmistakable)
{
    struct Case {
        const char* port;
        const char* shortName;
        const char* device;
    };
    // "pts/3" keeps its folder, as a bare 3 would read like a port number. Numbers count from one
    // and devices from zero, so 4 is /dev/ttyS3. "/dev/" has no name behind it and stays whole.
    const Case cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/3", "pts/3", "/dev/pts/3"},
        {"/dev/serial/by-id/usb-FTDI-port0", "usb-FTDI-port0", "/dev/serial/by-id/usb-FTDI-port0"},
        {"4", "4", "/dev/ttyS3"},
        {"COM5", "COM5", "COM5"},
        {"/dev/", "/dev/", "/dev/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portShortName(c.port), c.shortName) << c.port;
        EXPECT_EQ(portDeviceName(c.port), c.device) << c.port;
    }
}

} // namespace
} // namespace korvo::test
