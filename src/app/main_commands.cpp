#include "app/main_commands.h"

#include "text/utf8_path.h"

#include "app/context.h"
#include "connection/interface_port.h"
#include "package/package_index.h"
#include "update/run_verdict.h"

#include <filesystem>

namespace korvo {

namespace {

bool isOrdinaryFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(pathFromUtf8(path), error))
        return false;
    const std::string name = utf8FromPath(pathFromUtf8(path).filename());
    return !name.empty() && name[0] != '.';
}

// Opens the port for a service button or a run, and gives the link a fresh
// start on it. Shows why when it stays closed.
bool openPortForCommand(Context& ctx, UpdateStart& why)
{
    if (OpenInterfacePort(ctx.interfaceConnection()) != 0) {
        why = UpdateStart::PortFailed;
        return false;
    }
    if (!ctx.portState.held) {
        ctx.ui.messageBox(kChooseInterfacePrompt, "Achtung!", Buttons::Ok, Icon::Critical);
        ctx.ui.setStatus("Fehler");
        why = UpdateStart::NoInterfaceChosen;
        return false;
    }
    ctx.link.portOpened();
    return true;
}

void serviceButton(Context& ctx, bool noWait)
{
    const BusyScope busy(ctx, CommandKind::ServiceRequest);
    if (!busy.holds())
        return;
    UpdateStart why = UpdateStart::Ran;
    // A port lost since an earlier service button: closed, then opened afresh.
    if (ctx.portState.held && !ctx.port.isOpen())
        CloseInterfacePort(ctx.interfaceConnection());
    if (!ctx.portState.held && !openPortForCommand(ctx, why))
        return;
    ctx.bootLoader.beginRun();
    const Result result = ctx.bootLoader.send_pm01(noWait);
    ctx.ui.setStatus(std::to_string(resultNumber(result)));
}

} // namespace

void ShowSettingsNotSaved(Context& ctx)
{
    ctx.ui.messageBox("Die Einstellungen konnten nicht gespeichert werden!", "Fehler", Buttons::Ok, Icon::Critical);
}

void Startup(Context& ctx, const std::function<void(Settings&)>& adjust)
{
    if (!ctx.settingsPath.empty()) {
        ctx.settings = ReadSettingsFile(ctx.settingsPath);
        ctx.device = ReadDeviceConstants(deviceConstantsPathFor(ctx.settingsPath));
    }
    if (adjust)
        adjust(ctx.settings);
    ctx.ui.setPortLabel(ctx.settings.ComPortNr);
    if (!ctx.settings.UpdateFile.empty() && isOrdinaryFile(ctx.settings.UpdateFile))
        LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, ctx.settings.UpdateFile);
    else if (!ctx.settings.UpdateFile.empty())
        ctx.package.problem = unreadableIndexProblem(ctx.settings.UpdateFile);
}

namespace {

// Runs `run` (an update or a check) with the port opened for it and closed
// after it; `start` says why it did not run, `package` why a package was refused.
template <typename Run>
void withPortForRun(Context& ctx, CommandKind kind, UpdateStart& start, PackageJudgement& package, Run run)
{
    const BusyScope busy(ctx, kind);
    if (!busy.holds()) {
        start = UpdateStart::Busy;
        return;
    }
    ctx.ui.reportProgress({RunPhase::Start});
    // A package that cannot be used whole must not touch the bus at all.
    package = JudgePackage(ctx.ui, ctx.package, ctx.settings.UpdateFile);
    if (!package.usable) {
        start = UpdateStart::PackageRefused;
        return;
    }
    ctx.ui.setStatus("Start");
    // A port left open by a service button: start afresh all the same.
    CloseInterfacePort(ctx.interfaceConnection());
    if (!openPortForCommand(ctx, start)) {
        ctx.ui.reportProgress({RunPhase::Failed});
        return;
    }
    run();
    CloseInterfacePort(ctx.interfaceConnection());
}

} // namespace

UpdateButtonOutcome StartUpdate(Context& ctx)
{
    UpdateButtonOutcome outcome;
    withPortForRun(ctx, CommandKind::UpdateRun, outcome.start, outcome.package,
                   [&] { outcome.run = RunUpdate(ctx.updateRun()); });
    return outcome;
}

UpdateButtonOutcome UpdateWithVerdict(Context& ctx)
{
    const UpdateButtonOutcome outcome = StartUpdate(ctx);
    if (outcome.start == UpdateStart::Ran)
        ShowRunVerdict(ctx.ui, outcome.run);
    return outcome;
}

VerifyButtonOutcome StartVerify(Context& ctx)
{
    VerifyButtonOutcome outcome;
    withPortForRun(ctx, CommandKind::CheckRun, outcome.start, outcome.package,
                   [&] { outcome.check = RunVerify(ctx.updateRun()); });
    return outcome;
}

VerifyButtonOutcome CheckAndShowResult(Context& ctx)
{
    VerifyButtonOutcome outcome = StartVerify(ctx);
    if (outcome.start == UpdateStart::Busy)
        return outcome;
    const BusyScope showing(ctx, CommandKind::CheckRun);
    ShowVerifyLines(ctx.ui, outcome.check);
    return outcome;
}

InterfaceChoice CurrentInterfaceChoice(const Context& ctx)
{
    const int type = ctx.settings.interfaceTypeNumber();
    return InterfaceChoice{type >= 1 && type <= 3 ? type : 0, ctx.settings.ComPortNr};
}

bool ApplyInterfaceChoice(Context& ctx, int interfaceType, const std::string& comPortNr)
{
    if (ctx.busy())
        return false;
    if (interfaceType >= 1 && interfaceType <= 3)
        ctx.settings.InterfaceType = std::to_string(interfaceType);
    ctx.settings.ComPortNr = comPortNr;
    const bool saved = ctx.saveSettings();
    ctx.ui.setPortLabel(ctx.settings.ComPortNr);
    if (!saved)
        ShowSettingsNotSaved(ctx);
    return true;
}

std::string VersionCaption()
{
    const ProgramVersion version;
    return "Version: " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.revision);
}

const char* EndDuringCommandPrompt(const Context& ctx)
{
    if (!ctx.busy())
        return nullptr;
    return ctx.runningCommand() == CommandKind::UpdateRun ? kCloseDuringRunPrompt : kCloseDuringRequestPrompt;
}

bool ConfirmEnd(Context& ctx)
{
    const char* prompt = EndDuringCommandPrompt(ctx);
    return !prompt || ctx.ui.messageBox(prompt, "Achtung!", Buttons::YesNoDefaultNo, Icon::Critical) == Answer::Yes;
}

bool PrepareEndDuringCommand(Context& ctx)
{
    if (ctx.link.insideTransport())
        return false;
    LeaveStationUpdateModeBeforeEnd(ctx.station);
    return true;
}

void AcknowledgeBootLoader(Context& ctx) { serviceButton(ctx, false); }

void PlaceBootLoaderRequest(Context& ctx) { serviceButton(ctx, true); }

void ChoosePackage(Context& ctx)
{
    // The file dialog lets events run: a click or a close can come meanwhile.
    const BusyScope busy(ctx, CommandKind::PackageDialog);
    if (!busy.holds())
        return;
    const std::string path =
        ctx.ui.showFileDialog("", "KUP-File --> Update-Laden: KUP-File", "KUP", ctx.programFolder);
    // A cancelled dialog keeps the remembered package.
    if (path.empty())
        return;
    // The settings file holds one value a line: such a path would cost the
    // interface type on the next start.
    if (path.find_first_of("\r\n") != std::string::npos) {
        ctx.ui.messageBox(kPathWithLineBreakPrompt, "Update-Datei", Buttons::Ok, Icon::Critical);
        return;
    }
    ctx.settings.UpdateFile = path;
    if (!ctx.saveSettings())
        ShowSettingsNotSaved(ctx);
    LoadPackageIndex(ctx.package, ctx.ui, ctx.decimalSeparator, path);
}

} // namespace korvo
