#pragma once

#include "platform/serial_port.h"
#include "platform/user_interface.h"
#include "platform/waiter.h"

#include <string>

namespace korvo {

// What the program keeps about the port from one opening or closing to the next.
struct PortState {
    // Held from the opening to the closing, also when the port was lost in
    // between.
    bool held = false;
    // DTR and RTS as the port control keeps them across closing and opening:
    // DTR on and RTS off until a direct-interface start-up switches both off.
    bool dtr = true;
    bool rts = false;
};

// What opening and starting the interface works with.
struct InterfaceConnection {
    SerialPort& port;
    UserInterface& ui;
    Waiter& waiter;
    PortState& state;
    int interfaceType = 0;      // 1 or 3; any other type opens nothing
    std::string ComPortNr;
    std::string LnModeConfirm;  // the four hex digits after "x&LN$"
};

// Line settings of the interface types.
inline constexpr const char* kDirectLineSettings = "115200,n,8,1";   // type 3
inline constexpr const char* kCommandLineSettings = "2400,n,8,2";    // type 1, start-up commands
inline constexpr const char* kLocoNetLineSettings = "19200,n,8,2";   // type 1, LocoNet traffic
// A type-1 interface answers each start-up command with "]" within this time,
// and takes a whole command text within it.
constexpr double kInterfaceReplySeconds = 5.0;

// The device name the settings' port text stands for: a number n is COMn on
// Windows and /dev/ttyS(n-1) elsewhere; a network port text
// ("lbserver://HOST[:PORT]", "tcp://HOST:PORT") is taken as it stands, and so
// is, outside Windows, a device path (a text with a "/"; USB interfaces have no
// numbers). Returns false with a description for any other text.
bool portNameFor(const std::string& comPortNr, std::string& name, std::string& error);

// The interface type the program works with: a network port behaves as a
// direct interface (type 3) also where the settings say type 1.
int effectiveInterfaceType(int interfaceType, const std::string& comPortNr);

// Opens the port and starts the interface (result 0 or 1, failures already
// shown). A port held already stays as it is, result 0.
int OpenInterfacePort(const InterfaceConnection& connection);
// Closes the port when it is held; nothing when not.
void CloseInterfacePort(const InterfaceConnection& connection);
// Closes the port when it is held (result 0), opens it otherwise.
int ToggleInterfacePort(const InterfaceConnection& connection);
// Start-up of a direct LocoNet interface (type 3).
int OpenDirectPort(const InterfaceConnection& connection);
// Start-up of a command station's serial interface (type 1).
int SwitchInterfaceToLocoNet(const InterfaceConnection& connection);
// Writes a command text character by character while CTS is on; 1 when the
// whole text could not be written within 5 s.
int SendInterfaceCommand(const InterfaceConnection& connection, const std::string& text);

} // namespace korvo
