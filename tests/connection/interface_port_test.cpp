#include "connection/interface_port.h"
#include "fake_serial_port.h"
#include "platform/waiter.h"
#include "scripted_ui.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace korvo::test {
namespace {

// The box for a port the system does not know, in German with what to check.
std::string noSuchPort(const std::string& name)
{
    return "Den Port " + name +
           " gibt es nicht.\r\rBitte prüfen, ob das Interface angesteckt ist und unter \"Einstellungen\" der "
           "richtige Port gewählt ist.\r\rDas Gerät oder die Datei gibt es nicht.";
}

// The connection layer on its own: a fake port on virtual time.
class InterfacePort : public ::testing::Test {
protected:
    // The connection as the settings describe it: port "4", the given type.
    InterfaceConnection connection(int interfaceType, const std::string& comPortNr = "4")
    {
        return InterfaceConnection{port, ui, waiter, state, interfaceType, comPortNr, lnModeConfirm};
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
    Waiter waiter{clock, pump};
    PortState state;
    std::string lnModeConfirm = "1A2B";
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
    for (const int type : {2, 0, 7, -1}) {
        EXPECT_EQ(ToggleInterfacePort(connection(type)), 0) << type;
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(state.held);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(InterfacePort, DirectInterfaceOpensAt115200AndClosesOnSecondCall)
{
    EXPECT_EQ(ToggleInterfacePort(connection(3)), 0);
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.openedNames.back(), kDeviceOfPort4);
    EXPECT_EQ(port.openedSettings.back().baud, 115200);
    EXPECT_EQ(port.openedSettings.back().stopBits, 1);
    EXPECT_FALSE(port.dtr);
    EXPECT_FALSE(port.rts);
    EXPECT_EQ(ToggleInterfacePort(connection(3)), 0);
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(ui.boxes.empty());
}

// A port that cannot be opened: the direct start-up says "ComPort Fehler!",
// the command station's "Verbindungsfehler:"; neither holds the port.
TEST_F(InterfacePort, APortThatCannotBeOpenedShowsWhyAndFehler)
{
    struct Case {
        int type;
        const char* comPortNr;
        const char* failure; // of the platform; "" = opens
        const char* title;
        std::string prompt;
    };
    const std::string port4 = kDeviceOfPort4;
    const Case cases[] = {
        {3, "4", "No such file or directory", "ComPort Fehler!", noSuchPort(port4)},
        {3, "COM5", "", "ComPort Fehler!", "Ungültige Portnummer: COM5"},
        {1, "4", "Permission denied", "Verbindungsfehler:", port4 + ": Keine Berechtigung."},
        {1, "", "", "Verbindungsfehler:", "Keine Portnummer angegeben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.comPortNr);
        ui.boxes.clear();
        ui.statuses.clear();
        port.failOpenWith = c.failure;
        EXPECT_EQ(ToggleInterfacePort(connection(c.type, c.comPortNr)), 1);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].prompt, c.prompt);
        EXPECT_EQ(ui.boxes[0].title, c.title);
        EXPECT_EQ(ui.boxes[0].icon, Icon::None);
        EXPECT_EQ(ui.status(), "Fehler");
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(state.held);
        EXPECT_TRUE(port.openedNames.empty());
    }
}

TEST_F(InterfacePort, CommandStationInterfaceStartsUpWithSplitReplies)
{
    answerCommands("ok", "x]");
    EXPECT_EQ(ToggleInterfacePort(connection(1)), 0);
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
    answerCommands("", "]");
    ASSERT_EQ(ToggleInterfacePort(connection(1)), 0);
    EXPECT_TRUE(port.dtr);
    EXPECT_FALSE(port.rts);
    ToggleInterfacePort(connection(1));

    ASSERT_EQ(ToggleInterfacePort(connection(3)), 0);
    ToggleInterfacePort(connection(3));
    ASSERT_EQ(ToggleInterfacePort(connection(1)), 0);
    EXPECT_FALSE(port.dtr);
    EXPECT_FALSE(port.rts);
}

// The adapter closes a port whose device disappeared; the toggle after the
// run must then close, not open it again.
TEST_F(InterfacePort, APortLostWhileHeldIsClosedByTheNextToggle)
{
    ASSERT_EQ(ToggleInterfacePort(connection(3)), 0);
    port.close();
    EXPECT_EQ(ToggleInterfacePort(connection(3)), 0);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.openedNames.size(), 1u);
    EXPECT_TRUE(ui.boxes.empty());
    // And the next one opens again.
    EXPECT_EQ(ToggleInterfacePort(connection(3)), 0);
    EXPECT_TRUE(port.isOpen());
}

// The commands open and close without looking first: opening a port held
// already and closing one not held change nothing and say nothing.
TEST_F(InterfacePort, OpeningAHeldPortAndClosingOneNotHeldDoNothing)
{
    answerCommands("", "]");
    for (const int type : {3, 1}) {
        SCOPED_TRACE(type);
        CloseInterfacePort(connection(type));
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(state.held);

        ASSERT_EQ(OpenInterfacePort(connection(type)), 0);
        const std::size_t openings = port.openedNames.size();
        const std::size_t writes = port.writes.size();
        const std::size_t breaks = port.breakEvents.size();
        EXPECT_EQ(OpenInterfacePort(connection(type)), 0);
        EXPECT_EQ(port.openedNames.size(), openings);
        EXPECT_EQ(port.writes.size(), writes);
        EXPECT_EQ(port.breakEvents.size(), breaks);
        EXPECT_TRUE(port.isOpen());
        EXPECT_TRUE(state.held);

        CloseInterfacePort(connection(type));
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(state.held);
        CloseInterfacePort(connection(type));
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(state.held);
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.statuses.empty());
}

// The command station's interface takes no character or gives no "]": the
// start-up gives up after 5 s of that command, shows why and closes the port.
TEST_F(InterfacePort, CommandStationStartUpThatGetsStuckFails)
{
    struct Case {
        const char* name;
        bool clearToSend;
        const char* reply;      // to every command, "" = none
        int repliesBeforeStuck; // commands answered before the interface stops answering
        const char* written;
        double atLeastSeconds; // break and settling (1.3 s), then the 5 s limit
    };
    const Case cases[] = {
        {"clear-to-send stays off", false, "]", 3, "", 1.3 + 5.0},
        {"no reply at all", true, "", 0, "xB19200\r", 1.3 + 5.0},
        {"reply without ]", true, "ok", 3, "xB19200\r", 1.3 + 5.0},
        {"second command unanswered", true, "]", 1, "xB19200\rxRT255\r", 1.3 + 5.0 + 0.3},
        {"third command unanswered", true, "]", 2, "xB19200\rxRT255\rx&LN$1A2B\r", 1.3 + 5.0 + 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.writes.clear();
        ui.boxes.clear();
        port.cts = c.clearToSend;
        int answered = 0;
        port.onWrite = [&](const Bytes& bytes) {
            if (bytes.size() == 1 && bytes[0] == '\r' && answered++ < c.repliesBeforeStuck)
                port.receive(Bytes(c.reply, c.reply + std::char_traits<char>::length(c.reply)), 0.05);
        };
        const double start = clock.seconds();
        EXPECT_EQ(ToggleInterfacePort(connection(1)), 1);
        EXPECT_GT(clock.seconds() - start, c.atLeastSeconds);
        EXPECT_EQ(writtenText(), c.written);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].prompt, "Zeichenübertragung nicht möglich!");
        EXPECT_EQ(ui.boxes[0].title, "Ordovan 1:");
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(state.held);
        EXPECT_EQ(ui.status(), "Fehler");
        port.onWrite = nullptr;
    }
}

// The box names the port before the system's text, so that a user with
// several adapters sees which one failed; a text that names it already stays.
TEST_F(InterfacePort, APortThatCannotBeOpenedIsNamedInItsBox)
{
    struct Case {
        const char* comPort;
        const char* description;
        std::string prompt;
    };
    const Case cases[] = {
        {"4", "Device or resource busy",
         "Der Port " + std::string(kDeviceOfPort4) +
             " wird von einem anderen Programm benutzt!\r\rBitte das andere Programm beenden und dann noch einmal "
             "versuchen.\r\rDas Gerät ist belegt."},
#ifndef _WIN32
        // Device paths are port texts outside Windows only.
        {"/dev/ttyUSB0", "No such file or directory", noSuchPort("/dev/ttyUSB0")},
        {"/dev/ttyACM1", "Der Port /dev/ttyACM1 kann nicht geöffnet werden.",
         "Der Port /dev/ttyACM1 kann nicht geöffnet werden."},
#endif
        {"COM3", "", "Ungültige Portnummer: COM3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comPort);
        ui.boxes.clear();
        port.failOpenWith = c.description;
        EXPECT_EQ(ToggleInterfacePort(connection(3, c.comPort)), 1);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].prompt, c.prompt);
    }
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
        {"other", PortOpenErrorKind::Other, "", "No such file or directory", noSuchPort("COM4")},
    };
#else
    const Case cases[] = {
        {"permission, group", PortOpenErrorKind::PermissionDenied, "dialout", "Permission denied",
         "Keine Berechtigung für den Port /dev/ttyS3!\r\rDen Port dürfen nur Mitglieder der Gruppe \"dialout\" "
         "öffnen. Den Benutzer in diese Gruppe aufnehmen:\r   sudo usermod -a -G dialout $USER\rund sich danach "
         "einmal ab- und wieder anmelden.\r\rKeine Berechtigung."},
        {"permission, another group", PortOpenErrorKind::PermissionDenied, "uucp", "Permission denied",
         "Keine Berechtigung für den Port /dev/ttyS3!\r\rDen Port dürfen nur Mitglieder der Gruppe \"uucp\" "
         "öffnen. Den Benutzer in diese Gruppe aufnehmen:\r   sudo usermod -a -G uucp $USER\rund sich danach "
         "einmal ab- und wieder anmelden.\r\rKeine Berechtigung."},
        {"permission, no group helps", PortOpenErrorKind::PermissionDenied, "", "Permission denied",
         "Keine Berechtigung für den Port /dev/ttyS3!\r\rBitte die Zugriffsrechte des Geräts prüfen lassen."
         "\r\rKeine Berechtigung."},
        {"busy", PortOpenErrorKind::Busy, "", "Permission error while locking the device",
         "Der Port /dev/ttyS3 wird von einem anderen Programm benutzt!\r\rBitte das andere Programm beenden und "
         "dann noch einmal versuchen.\r\rPermission error while locking the device"},
        {"other", PortOpenErrorKind::Other, "", "No such file or directory", noSuchPort("/dev/ttyS3")},
    };
#endif
    for (const Case& c : cases) {
        for (const int type : {3, 1}) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            ui.boxes.clear();
            port.failOpenWith = c.description;
            port.failOpenKind = c.kind;
            port.failOpenGroup = c.group;
            EXPECT_EQ(ToggleInterfacePort(connection(type)), 1);
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].prompt, c.prompt);
            EXPECT_EQ(ui.boxes[0].title, type == 3 ? "ComPort Fehler!" : "Verbindungsfehler:");
            EXPECT_EQ(ui.boxes[0].icon, Icon::None);
            EXPECT_EQ(ui.status(), "Fehler");
            EXPECT_FALSE(port.isOpen());
        }
    }
}

} // namespace
} // namespace korvo::test
