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
    // A package that cannot be used whole must not touch the bus at all.
    package = JudgePackage(ctx.ui, ctx.package, ctx.settings.UpdateFile);
    if (!package.usable) {
        start = UpdateStart::PackageRefused;
        return;
    }
    ctx.ui.setStatus("Start");
    // A port left open by a service button: start afresh all the same.
    CloseInterfacePort(ctx.interfaceConnection());
    if (!openPortForCommand(ctx, start))
        return;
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
