#pragma once

#include "update/package_judgement.h"
#include "update/update_run.h"
#include "update/verify_run.h"

#include <functional>
#include <string>

namespace korvo {

class Context;
struct Settings;

// Start-up after the window is shown: reads the settings file (ctx.settingsPath)
// and the device constants beside it, shows the port and loads the remembered
// package when its file exists. `adjust` may change the settings read before
// anything is shown or loaded (the command line's options for one run).
void Startup(Context& ctx, const std::function<void(Settings&)>& adjust = {});

// What the Update button did. PackageRefused: the package was judged
// unusable before the port was opened; nothing was sent.
enum class UpdateStart { Ran, PortFailed, NoInterfaceChosen, Busy, PackageRefused };
struct UpdateButtonOutcome {
    UpdateStart start = UpdateStart::Ran;
    PackageJudgement package;
    RunOutcome run;
};

// The main window's commands, free of widgets. Each marks itself as the
// context's running command and does nothing while another one runs. An
// update and a check judge the package first (JudgePackage) and open the
// port only for a usable one.
UpdateButtonOutcome StartUpdate(Context& ctx);
// The windows' "Update": StartUpdate, then the run's verdict as a box
// (ShowRunVerdict); a run that did not start has shown why already.
UpdateButtonOutcome UpdateWithVerdict(Context& ctx);
// "Prüfen": the handheld checked against the package, nothing written.
struct VerifyButtonOutcome {
    UpdateStart start = UpdateStart::Ran;
    PackageJudgement package;
    VerifyOutcome check;
};
VerifyButtonOutcome StartVerify(Context& ctx);
// "in": PM01 with wait; "out": PM01 without. The status line shows the result digit.
void AcknowledgeBootLoader(Context& ctx);
void PlaceBootLoaderRequest(Context& ctx);
// "Update-Datei": choose a package, remember it, load it.
void ChoosePackage(Context& ctx);

// The box for a settings file that could not be written.
void ShowSettingsNotSaved(Context& ctx);

// The box shown when no usable interface type is set.
inline constexpr const char* kChooseInterfacePrompt =
    "Kein Interface ausgewählt!\r\rBitte unter \"Einstellungen\" ein Interface und einen ComPort auswählen.";

// The box for a chosen package whose path holds a line break.
inline constexpr const char* kPathWithLineBreakPrompt =
    "Der Pfad des Updatefiles enthält einen Zeilenumbruch und kann nicht gespeichert werden!\r\r"
    "Bitte den Ordner oder die Datei ohne Zeilenumbruch benennen und noch einmal auswählen.";

} // namespace korvo
