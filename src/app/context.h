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
#include <string>

namespace korvo {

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

    // True while an update run or a service request is in progress.
    bool busy = false;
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
};

} // namespace korvo
