#include "connection/interface_port.h"

#include "app/context.h"
#include "app/number_text.h"
#include "connection/port_open_error_text.h"
#include "flashing/wait.h"

namespace korvo {

namespace {

constexpr double kBreakSeconds = 1.0;
constexpr double kSettleSeconds = 0.3;

// Thrown inside a start-up for a port error; mapped onto a box in one place.
struct PortError {
    std::string description;
};

void openPort(Context& ctx, const char* lineSettingsText)
{
    std::string name;
    PortOpenError error;
    if (!portNameFor(ctx.settings.ComPortNr, name, error.description))
        throw PortError{error.description};
    LineSettings lineSettings;
    parseLineSettings(lineSettingsText, lineSettings);
    if (!ctx.port.open(name, lineSettings, error))
        throw PortError{portOpenErrorText(name, error)};
    // The driver sets its own line states on opening; the control's stay.
    ctx.port.setDtr(ctx.portDtr);
    ctx.port.setRts(ctx.portRts);
}

// Collects what the interface answers until it contains "]". Lets no events
// run, so that no receive notification takes the reply away.
bool awaitInterfaceReply(Context& ctx)
{
    std::string reply;
    const double start = ctx.clock.seconds();
    for (;;) {
        if (reply.find(']') != std::string::npos)
            return true;
        if (ctx.clock.seconds() - start > kInterfaceReplySeconds)
            return false;
        if (ctx.port.bytesAvailable() > 0) {
            for (auto b : ctx.port.read(0))
                reply += static_cast<char>(b);
        } else {
            ctx.port.waitForInput(0.005);
        }
    }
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
#ifndef _WIN32
    if (comPortNr.rfind("/dev/", 0) == 0) {
        name = comPortNr;
        return true;
    }
#endif
    error = comPortNr.empty() ? std::string("Keine Portnummer angegeben") : "Ungültige Portnummer: " + comPortNr;
    return false;
}

int ToggleInterfacePort(Context& ctx)
{
    // Whether the port is held, not whether it is open: a port the adapter
    // closed after the device disappeared is closed here, not opened again.
    if (ctx.portHeld) {
        ctx.portHeld = false;
        ctx.port.setReceiveNotification(false);
        ctx.port.close();
        return 0;
    }
    int failed = 0;
    switch (ctx.settings.interfaceTypeNumber()) {
    case 1: failed = SwitchInterfaceToLocoNet(ctx); break;
    case 3: failed = OpenDirectPort(ctx); break;
    default: return 0;
    }
    if (failed == 1) {
        if (ctx.port.isOpen()) {
            ctx.port.setReceiveNotification(false);
            ctx.port.close();
        }
        ctx.ui.setStatus("Fehler");
        return 1;
    }
    ctx.portHeld = true;
    return 0;
}

int OpenDirectPort(Context& ctx)
{
    try {
        ctx.portDtr = false;
        ctx.portRts = false;
        openPort(ctx, kDirectLineSettings);
        ctx.port.setReceiveNotification(true);
        return 0;
    } catch (const PortError& error) {
        ctx.ui.messageBox(error.description, "ComPort Fehler!", Buttons::Ok, Icon::None);
        return 1;
    }
}

int SwitchInterfaceToLocoNet(Context& ctx)
{
    try {
        openPort(ctx, kCommandLineSettings);
        ctx.port.setReceiveNotification(false);
        ctx.port.setBreak(true);
        WaitSeconds(ctx, kBreakSeconds);
        ctx.port.setBreak(false);
        WaitSeconds(ctx, kSettleSeconds);

        bool ok = SendInterfaceCommand(ctx, "xB19200\r") == 0 && awaitInterfaceReply(ctx);
        if (ok) {
            WaitSeconds(ctx, kSettleSeconds);
            ctx.port.close();
            openPort(ctx, kLocoNetLineSettings);
            ok = SendInterfaceCommand(ctx, "xRT255\r") == 0 && awaitInterfaceReply(ctx);
        }
        if (ok)
            ok = SendInterfaceCommand(ctx, "x&LN$" + ctx.device.LnModeConfirm + "\r") == 0 && awaitInterfaceReply(ctx);
        if (!ok) {
            ctx.ui.messageBox("Zeichenübertragung nicht möglich!", "Ordovan 1:", Buttons::Ok, Icon::None);
            return 1;
        }
        ctx.port.close();
        openPort(ctx, kLocoNetLineSettings);
        ctx.port.setReceiveNotification(true);
        return 0;
    } catch (const PortError& error) {
        ctx.ui.messageBox(error.description, "Verbindungsfehler:", Buttons::Ok, Icon::None);
        return 1;
    }
}

int SendInterfaceCommand(Context& ctx, const std::string& text)
{
    ctx.port.discardOutput();
    const double start = ctx.clock.seconds();
    for (const char c : text) {
        for (;;) {
            if (ctx.clock.seconds() - start > kInterfaceReplySeconds)
                return 1;
            ctx.pump.runPending();
            if (ctx.port.clearToSend()) {
                ctx.port.write(Bytes{static_cast<std::uint8_t>(c)});
                break;
            }
        }
    }
    return 0;
}

} // namespace korvo
