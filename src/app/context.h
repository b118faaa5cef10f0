#pragma once

#include "app/device_constants.h"
#include "app/edition.h"
#include "app/settings.h"
#include "loconet/link.h"
#include "package/package_index.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "platform/user_interface.h"

#include <array>
#include <string>

namespace korvo {

// Which handheld the last detection recognised.
struct HandheldState {
    int HandheldType = 0;          // 0 = none, 1 = radio or LocoNet handheld, 2 = starter-set handheld
    std::string HandheldTypeName;  // kept from an earlier run when nothing is recognised
};

// What the update run did to the command station.
struct StationState {
    int StationUpdateMode = 0;     // 1 = this run switched it and switches it back
    bool LeaveSent = false;        // this run has sent leave_boot_loader already
    int BootLoaderVersion = 0;
};

using PageCopyTable = std::array<std::array<int, 64>, 8>;

// Everything the program keeps for its lifetime: the four seams, the settings,
// the LocoNet link with its reply values and DevData, the loaded package and
// the state shared by the update run's steps. One thread uses it.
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
    PackageIndex package;
    HandheldState handheld;
    StationState station;
    PageCopyTable PageCopy{};

    // True while an update run or a service request is in progress.
    bool busy = false;
    // The program holds the port open: from the opening ToggleInterfacePort to
    // the closing one, also when the port was lost in between.
    bool portHeld = false;
    // DTR and RTS as the port control keeps them across closing and opening:
    // DTR on and RTS off until a direct-interface start-up switches both off.
    bool portDtr = true;
    bool portRts = false;

    std::array<int, kDevDataEntries>& DevData() { return link.reply.DevData; }
    ReplyValues& reply() { return link.reply; }
    // Writes the settings file where one is configured; false when it failed.
    bool saveSettings();
};

} // namespace korvo
