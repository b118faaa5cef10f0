#include "app/context.h"
#include "connection/interface_port.h"
#include "fake_serial_port.h"
#include "scripted_ui.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

class InterfacePort : public ::testing::Test {
protected:
    InterfacePort()
    {
        port.setReceiveHandler([this] { ctx.link.receiveWaitingBytes(); });
        ctx.settings.ComPortNr = "4";
    }

    // Answers every complete start-up command (ended by CR) with `reply`,
    // split over two deliveries.
    void answerCommands(const std::string& first, const std::string& second)
    {
        port.onWrite = [this, first, second](const Bytes& bytes) {
            if (bytes.size() == 1 && bytes[0] == '\r') {
                port.receive(Bytes(first.begin(), first.end()), 0.05);
                port.receive(Bytes(second.begin(), second.end()), 0.10);
            }
        };
    }

    std::string writtenText() const
    {
        const Bytes all = port.written();
        return std::string(all.begin(), all.end());
    }

    VirtualClock clock;
    VirtualEventPump pump{clock};
    ScriptedUserInterface ui;
    FakeSerialPort port{pump};
    Context ctx{clock, pump, port, ui};
};

// The device the fixture's port number 4 stands for.
#ifdef _WIN32
constexpr const char* kDeviceOfPort4 = "COM4";
#else
constexpr const char* kDeviceOfPort4 = "/dev/ttyS3";
#endif

TEST(PortNames, NumbersDevicePathsAndOtherTexts)
{
    struct Case {
        const char* text;
        bool ok;
        const char* name;
    } cases[] = {
#ifdef _WIN32
        // Windows names its serial ports by number only.
        {"1", true, "COM1"}, {" 4 ", true, "COM4"}, {"/dev/ttyUSB0", false, ""},
#else
        {"1", true, "/dev/ttyS0"}, {" 4 ", true, "/dev/ttyS3"}, {"/dev/ttyUSB0", true, "/dev/ttyUSB0"},
#endif
        {"COM3", false, ""},  {"", false, ""}, {"0", false, ""}, {"99999", false, ""}, {"ttyUSB0", false, ""}};
    for (const auto& c : cases) {
        std::string name;
        std::string error;
        EXPECT_EQ(portNameFor(c.text, name, error), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(name, c.name);
        else
            EXPECT_FALSE(error.empty()) << c.text;
    }
}

TEST_F(InterfacePort, TypesWithoutStartUpLeaveThePortClosed)
{
    for (const char* type : {"2", "", "7", "abc"}) {
        ctx.settings.InterfaceType = type;
        EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0) << type;
        EXPECT_FALSE(port.isOpen());
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(InterfacePort, DirectInterfaceOpensAt115200AndClosesOnSecondCall)
{
    ctx.settings.InterfaceType = "3";
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.openedNames.back(), kDeviceOfPort4);
    EXPECT_EQ(port.openedSettings.back().baud, 115200);
    EXPECT_EQ(port.openedSettings.back().stopBits, 1);
    EXPECT_FALSE(port.dtr);
    EXPECT_FALSE(port.rts);
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(InterfacePort, DirectInterfacePortErrorShowsPlatformDescription)
{
    ctx.settings.InterfaceType = "3";
    port.failOpenWith = "No such file or directory";
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "No such file or directory");
    EXPECT_EQ(ui.boxes[0].title, "ComPort Fehler!");
    EXPECT_EQ(ui.boxes[0].icon, Icon::None);
    EXPECT_EQ(ui.status(), "Fehler");
    EXPECT_FALSE(port.isOpen());
}

TEST_F(InterfacePort, PortTextThatIsNoPortFailsWithTheSameBox)
{
    ctx.settings.InterfaceType = "3";
    ctx.settings.ComPortNr = "COM5";
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "ComPort Fehler!");
    EXPECT_TRUE(port.openedNames.empty());
}

TEST_F(InterfacePort, CommandStationInterfaceStartsUpWithSplitReplies)
{
    ctx.settings.InterfaceType = "1";
    ctx.device.LnModeConfirm = "1A2B";
    answerCommands("ok", "x]");
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(writtenText(), "xB19200\rxRT255\rx&LN$1A2B\r");
    EXPECT_EQ(port.breakEvents, (std::vector<bool>{true, false}));
    ASSERT_EQ(port.openedSettings.size(), 3u);
    EXPECT_EQ(port.openedSettings[0].baud, 2400);
    EXPECT_EQ(port.openedSettings[0].stopBits, 2);
    EXPECT_EQ(port.openedSettings[1].baud, 19200);
    EXPECT_EQ(port.openedSettings[2].baud, 19200);
    EXPECT_TRUE(ui.boxes.empty());
}

// Type 1 sets no line states of its own: DTR on and RTS off as the port
// control starts, both off once a direct interface was started.
TEST_F(InterfacePort, CommandStationInterfaceKeepsTheControlsLineStates)
{
    ctx.device.LnModeConfirm = "1A2B";
    answerCommands("", "]");
    ctx.settings.InterfaceType = "1";
    ASSERT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    EXPECT_TRUE(port.dtr);
    EXPECT_FALSE(port.rts);
    ToggleInterfacePort(ctx.interfaceConnection());

    ctx.settings.InterfaceType = "3";
    ASSERT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    ToggleInterfacePort(ctx.interfaceConnection());
    ctx.settings.InterfaceType = "1";
    ASSERT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    EXPECT_FALSE(port.dtr);
    EXPECT_FALSE(port.rts);
}

// The adapter closes a port whose device disappeared; the toggle after the
// run must then close, not open it again.
TEST_F(InterfacePort, APortLostWhileHeldIsClosedByTheNextToggle)
{
    ctx.settings.InterfaceType = "3";
    ASSERT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    port.close();
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.openedNames.size(), 1u);
    EXPECT_TRUE(ui.boxes.empty());
    // And the next one opens again.
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 0);
    EXPECT_TRUE(port.isOpen());
}

TEST_F(InterfacePort, CommandStationWithoutClearToSendFailsAfterFiveSeconds)
{
    ctx.settings.InterfaceType = "1";
    port.cts = false;
    const double start = clock.seconds();
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 1);
    EXPECT_GT(clock.seconds() - start, 1.3 + 5.0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].prompt, "Zeichenübertragung nicht möglich!");
    EXPECT_EQ(ui.boxes[0].title, "Ordovan 1:");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(ui.status(), "Fehler");
}

TEST_F(InterfacePort, CommandStationThatNeverRepliesFails)
{
    ctx.settings.InterfaceType = "1";
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 1);
    EXPECT_EQ(ui.countBoxes("Zeichenübertragung nicht möglich!"), 1);
    EXPECT_EQ(writtenText(), "xB19200\r");
}

TEST_F(InterfacePort, CommandStationPortErrorIsAConnectionError)
{
    ctx.settings.InterfaceType = "1";
    port.failOpenWith = "Permission denied";
    EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Verbindungsfehler:");
    EXPECT_EQ(ui.boxes[0].prompt, "Permission denied");
}

// A port the user may not open or that another program holds: the box says
// what to do, then the platform's text; both start-ups use the same text.
TEST_F(InterfacePort, RefusedAndBusyPortsSayWhatToDo)
{
    struct Case {
        const char* name;
        PortOpenErrorKind kind;
        const char* group;
        const char* description;
        std::string prompt;
    };
#ifdef _WIN32
    // Windows reports a port that another program holds as "access denied";
    // there is no group to join, whatever the platform's error says.
    const std::string busy = "Der Port COM4 wird von einem anderen Programm benutzt!\r\rBitte das andere Programm "
                             "beenden und dann noch einmal versuchen.\r\r";
    const Case cases[] = {
        {"access denied", PortOpenErrorKind::PermissionDenied, "dialout", "Zugriff verweigert",
         busy + "Zugriff verweigert"},
        {"access denied, no group", PortOpenErrorKind::PermissionDenied, "", "Zugriff verweigert",
         busy + "Zugriff verweigert"},
        {"busy", PortOpenErrorKind::Busy, "", "Permission error while locking the device",
         busy + "Permission error while locking the device"},
        {"other", PortOpenErrorKind::Other, "", "No such file or directory", "No such file or directory"},
    };
#else
    const Case cases[] = {
        {"permission, group", PortOpenErrorKind::PermissionDenied, "dialout", "Permission denied",
         "Keine Berechtigung für den Port /dev/ttyS3!\r\rDen Port dürfen nur Mitglieder der Gruppe \"dialout\" "
         "öffnen. Den Benutzer in diese Gruppe aufnehmen:\r   sudo usermod -a -G dialout $USER\rund sich danach "
         "einmal ab- und wieder anmelden.\r\rPermission denied"},
        {"permission, another group", PortOpenErrorKind::PermissionDenied, "uucp", "Permission denied",
         "Keine Berechtigung für den Port /dev/ttyS3!\r\rDen Port dürfen nur Mitglieder der Gruppe \"uucp\" "
         "öffnen. Den Benutzer in diese Gruppe aufnehmen:\r   sudo usermod -a -G uucp $USER\rund sich danach "
         "einmal ab- und wieder anmelden.\r\rPermission denied"},
        {"permission, no group helps", PortOpenErrorKind::PermissionDenied, "", "Permission denied",
         "Keine Berechtigung für den Port /dev/ttyS3!\r\rBitte die Zugriffsrechte des Geräts prüfen lassen."
         "\r\rPermission denied"},
        {"busy", PortOpenErrorKind::Busy, "", "Permission error while locking the device",
         "Der Port /dev/ttyS3 wird von einem anderen Programm benutzt!\r\rBitte das andere Programm beenden und "
         "dann noch einmal versuchen.\r\rPermission error while locking the device"},
        {"other", PortOpenErrorKind::Other, "", "No such file or directory", "No such file or directory"},
    };
#endif
    for (const Case& c : cases) {
        for (const char* type : {"3", "1"}) {
            SCOPED_TRACE(std::string(c.name) + ", type " + type);
            ui.boxes.clear();
            ctx.settings.InterfaceType = type;
            port.failOpenWith = c.description;
            port.failOpenKind = c.kind;
            port.failOpenGroup = c.group;
            EXPECT_EQ(ToggleInterfacePort(ctx.interfaceConnection()), 1);
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].prompt, c.prompt);
            EXPECT_EQ(ui.boxes[0].title, std::string(type) == "3" ? "ComPort Fehler!" : "Verbindungsfehler:");
            EXPECT_EQ(ui.boxes[0].icon, Icon::None);
            EXPECT_EQ(ui.status(), "Fehler");
            EXPECT_FALSE(port.isOpen());
        }
    }
}

} // namespace
} // namespace korvo::test
