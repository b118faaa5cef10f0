#pragma once

#include "app/device_constants.h"
#include "app/edition.h"
#include "app/settings.h"
#include "commands/boot_loader.h"
#include "commands/command_station.h"
#include "connection/interface_port.h"
#include "flashing/handheld.h"
#include "loconet/link.h"
#include "package/package_index.h"
#include "update/update_run.h"
#include "upload/upload_target.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "platform/user_interface.h"

#include <array>
#include <functional>
#include <string>

namespace korvo {

// The window command in progress. One at a time: the flows are not
// re-entrant, and the commands wait with events running, so a second click
// or a close request can arrive in the middle of one.
enum class CommandKind {
    None,
    UpdateRun,       // "Update"
    CheckRun,        // "Prüfen", its box of lines included
    ServiceRequest,  // "in", "out"
    PackageDialog,   // "Update-Datei": the file dialog and the loading
};

// Everything the program keeps for its lifetime, assembled: the four seams,
// the settings, the LocoNet link with the boot loader and the command station
// on it, the loaded package and what the last detection recognised. The
// front ends and the window's commands use it; the flows get only the parts
// they work with. One thread uses it.
class Context {
public:
    Context(Clock& clock, EventPump& pump, SerialPort& port, UserInterface& ui,
            const Edition& edition = editionFor(buildEditionCode()));
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Clock& clock;
    EventPump& pump;
    SerialPort& port;
    UserInterface& ui;

    Edition edition;
    Settings settings;
    DeviceConstants device;
    std::string settingsPath;   // where WriteSettingsFile writes; empty = never write
    std::string programFolder;  // initial folder of the package dialog
    char decimalSeparator = ',';  // of the user's locale, for the version labels

    LocoNetLink link;
    BootLoader bootLoader;
    CommandStation station;
    PackageIndex package;
    HandheldState handheld;

    // The command in progress, set only through a BusyScope.
    CommandKind runningCommand() const { return runningCommand_; }
    bool busy() const { return runningCommand_ != CommandKind::None; }
    // Called after every change of the running command (the window enables
    // and disables its commands by it). Empty = nobody listens.
    void setBusyListener(std::function<void()> listener) { busyListener_ = std::move(listener); }
    // Whether the program holds the port, and its line states.
    PortState portState;

    // The parts an update run works with.
    UpdateRunParts updateRun();
    // The parts the data upload works with.
    UploadTarget uploadTarget();
    // The port and the settings' interface, for opening and closing it.
    InterfaceConnection interfaceConnection();
    // Writes the settings file where one is configured; false when it failed.
    bool saveSettings();

private:
    friend class BusyScope;
    void setRunningCommand(CommandKind kind);

    CommandKind runningCommand_ = CommandKind::None;
    std::function<void()> busyListener_;
};

// Marks a command as running for its lifetime, when no other one runs;
// holds() says whether it got the context. A command that did not get it
// does nothing.
class BusyScope {
public:
    BusyScope(Context& ctx, CommandKind kind);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    bool holds() const { return holds_; }

private:
    Context& ctx_;
    bool holds_ = false;
};

} // namespace korvo
