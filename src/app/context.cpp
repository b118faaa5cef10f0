#include "app/context.h"

namespace korvo {

Context::Context(Clock& clock_, EventPump& pump_, SerialPort& port_, UserInterface& ui_, const Edition& edition_)
    : clock(clock_), pump(pump_), port(port_), ui(ui_), edition(edition_),
      link(clock_, pump_, port_, ui_, [this] { return effectiveInterfaceType(settings.interfaceTypeNumber(), settings.ComPortNr); },
           [this] { return device.RequestRetries; }),
      bootLoader(link, ui_, device.RestartConfirmation), station(link, device.StationEntryKey)
{
}

InterfaceConnection Context::interfaceConnection()
{
    return InterfaceConnection{port,
                               ui,
                               link.waiter(),
                               portState,
                               effectiveInterfaceType(settings.interfaceTypeNumber(), settings.ComPortNr),
                               settings.ComPortNr,
                               device.LnModeConfirm};
}

UpdateRunParts Context::updateRun()
{
    return UpdateRunParts{station, bootLoader, ui, handheld, package, edition.DeviceName, edition.code == "ZRB",
                          device.ProgramEachRecord, device.VerifyData, device.WriteAll};
}

UploadTarget Context::uploadTarget()
{
    return UploadTarget{bootLoader, ui, device.ProgramEachRecord, device.VerifyData, device.WriteAll};
}

void Context::setRunningCommand(CommandKind kind)
{
    // Stored before the listener runs, so a listener that asks busy() gets the new state.
    runningCommand_ = kind;
    if (busyListener_)
        busyListener_();
}

BusyScope::BusyScope(Context& ctx, CommandKind kind) : ctx_(ctx)
{
    // A nested scope leaves holds_ false, so its destructor cannot clear the outer command.
    if (ctx_.busy())
        return;
    holds_ = true;
    ctx_.setRunningCommand(kind);
}

BusyScope::~BusyScope()
{
    if (holds_)
        ctx_.setRunningCommand(CommandKind::None);
}

bool Context::saveSettings()
{
    // No path counts as success, so callers show no failure box.
    if (settingsPath.empty())
        return true;
    return WriteSettingsFile(settingsPath, settings);
}

} // namespace korvo
