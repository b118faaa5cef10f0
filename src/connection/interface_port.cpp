#include "connection/interface_port.h"

#include "connection/network_address.h"
#include "connection/port_open_error_text.h"
#include "text/failure_texts.h"
#include "text/number_text.h"

namespace korvo {

namespace {

constexpr double kBreakSeconds = 1.0;
constexpr double kSettleSeconds = 0.3;
// The port announces neither the clear-to-send line nor bytes that arrive
// while its receive notification is off: the start-up looks this often.
constexpr double kLinePollSeconds = 0.005;

// Thrown inside a start-up for a port error; mapped onto a box in one place.
struct PortError {
    std::string description;
};

void openPort(const InterfaceConnection& connection, const char* lineSettingsText)
{
    std::string name;
    PortOpenError error;
    if (!portNameFor(connection.ComPortNr, name, error.description))
        throw PortError{error.description};
    LineSettings lineSettings;
    parseLineSettings(lineSettingsText, lineSettings);
    if (!connection.port.open(name, lineSettings, error)) {
        // A network port's reason names host and port itself.
        const std::string reason = portOpenErrorText(name, error);
        throw PortError{isNetworkPortText(name) ? reason : portOpenFailedPrompt(name, reason)};
    }
    // The driver sets its own line states on opening; the control's stay.
    connection.port.setDtr(connection.state.dtr);
    connection.port.setRts(connection.state.rts);
}

// Collects what the interface answers until it contains "]". The receive
// notification is off during the start-up, so the reply stays in the port for
// this wait while other events run.
bool awaitInterfaceReply(const InterfaceConnection& connection)
{
    std::string reply;
    return connection.waiter.pollSince(connection.waiter.now(), kInterfaceReplySeconds, kLinePollSeconds, [&] {
        if (connection.port.bytesAvailable() > 0)
            for (auto b : connection.port.read(0))
                reply += static_cast<char>(b);
        return reply.find(']') != std::string::npos;
    });
}

} // namespace

bool portNameFor(const std::string& comPortNr, std::string& name, std::string& error)
{
    long long number = 0;
    if (parseWholeNumber(comPortNr, number)) {
        if (number < 1 || number > 32767) {
            error = "Ungültige Portnummer: " + comPortNr;
            return false;
        }
#ifdef _WIN32
        name = "COM" + std::to_string(number);
#else
        name = "/dev/ttyS" + std::to_string(number - 1);
#endif
        return true;
    }
    if (isNetworkPortText(comPortNr)) {
        NetworkAddress address;
        if (!parseNetworkAddress(comPortNr, address, error))
            return false;
        name = comPortNr;
        return true;
    }
#ifndef _WIN32
    // A device path, also outside /dev/ (a link that socat or udev makes);
    // an address of another scheme is none.
    if (comPortNr.find('/') != std::string::npos && comPortNr.find("://") == std::string::npos) {
        name = comPortNr;
        return true;
    }
#endif
    error = comPortNr.empty() ? std::string("Keine Portnummer angegeben") : "Ungültige Portnummer: " + comPortNr;
    return false;
}

int effectiveInterfaceType(int interfaceType, const std::string& comPortNr)
{
    // A network server carries LocoNet itself: there is nothing to start up.
    return interfaceType == 1 && isNetworkPortText(comPortNr) ? 3 : interfaceType;
}

int OpenInterfacePort(const InterfaceConnection& connection)
{
    // A held port stays as it is, also one that the adapter closed after its
    // device disappeared: a caller that wants it back closes it first.
    if (connection.state.held)
        return 0;
    int failed = 0;
    switch (connection.interfaceType) {
    case 1: failed = SwitchInterfaceToLocoNet(connection); break;
    case 3: failed = OpenDirectPort(connection); break;
    default: return 0;
    }
    if (failed == 1) {
        if (connection.port.isOpen()) {
            connection.port.setReceiveNotification(false);
            connection.port.close();
        }
        connection.ui.setStatus("Fehler");
        return 1;
    }
    connection.state.held = true;
    return 0;
}

void CloseInterfacePort(const InterfaceConnection& connection)
{
    if (!connection.state.held)
        return;
    connection.state.held = false;
    connection.port.setReceiveNotification(false);
    connection.port.close();
}

int ToggleInterfacePort(const InterfaceConnection& connection)
{
    // Whether the port is held, not whether it is open: a port the adapter
    // closed after the device disappeared is closed here, not opened again.
    if (connection.state.held) {
        CloseInterfacePort(connection);
        return 0;
    }
    return OpenInterfacePort(connection);
}

int OpenDirectPort(const InterfaceConnection& connection)
{
    try {
        connection.state.dtr = false;
        connection.state.rts = false;
        openPort(connection, kDirectLineSettings);
        connection.port.setReceiveNotification(true);
        return 0;
    } catch (const PortError& error) {
        connection.ui.messageBox(error.description, "ComPort Fehler!", Buttons::Ok, Icon::None);
        return 1;
    }
}

int SwitchInterfaceToLocoNet(const InterfaceConnection& connection)
{
    try {
        openPort(connection, kCommandLineSettings);
        connection.port.setReceiveNotification(false);
        connection.port.setBreak(true);
        connection.waiter.WaitSeconds(kBreakSeconds);
        connection.port.setBreak(false);
        connection.waiter.WaitSeconds(kSettleSeconds);

        bool ok = SendInterfaceCommand(connection, "xB19200\r") == 0 && awaitInterfaceReply(connection);
        if (ok) {
            connection.waiter.WaitSeconds(kSettleSeconds);
            connection.port.close();
            openPort(connection, kLocoNetLineSettings);
            ok = SendInterfaceCommand(connection, "xRT255\r") == 0 && awaitInterfaceReply(connection);
        }
        if (ok)
            ok = SendInterfaceCommand(connection, "x&LN$" + connection.LnModeConfirm + "\r") == 0 &&
                 awaitInterfaceReply(connection);
        if (!ok) {
            connection.ui.messageBox("Zeichenübertragung nicht möglich!", "Ordovan 1:", Buttons::Ok, Icon::None);
            return 1;
        }
        connection.port.close();
        openPort(connection, kLocoNetLineSettings);
        connection.port.setReceiveNotification(true);
        return 0;
    } catch (const PortError& error) {
        connection.ui.messageBox(error.description, "Verbindungsfehler:", Buttons::Ok, Icon::None);
        return 1;
    }
}

int SendInterfaceCommand(const InterfaceConnection& connection, const std::string& text)
{
    connection.port.discardOutput();
    const double start = connection.waiter.now();
    for (const char c : text) {
        if (!connection.waiter.pollSince(start, kInterfaceReplySeconds, kLinePollSeconds,
                                         [&] { return connection.port.clearToSend(); }))
            return 1;
        connection.port.write(Bytes{static_cast<std::uint8_t>(c)});
    }
    return 0;
}

} // namespace korvo
