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

// "Prüfen" in a window: the check, then its box of lines, which still
// belongs to the check (no other command starts while it is open).
VerifyButtonOutcome CheckAndShowResult(Context& ctx);

// The interface dialog's values as it shows them when it becomes active:
// the interface type (1..3; 0 selects none of the options) and the port text.
struct InterfaceChoice {
    int interfaceType = 0;
    std::string comPortNr;
};
InterfaceChoice CurrentInterfaceChoice(const Context& ctx);
// The dialog's OK: stores the type (0 keeps the stored one) and the port
// text as typed, writes the settings file (a box when it could not) and
// shows the port in the main window. Refused (false) while a command runs:
// the run reads the interface type for every message it writes.
bool ApplyInterfaceChoice(Context& ctx, int interfaceType, const std::string& comPortNr);
// The dialog's version caption, "Version: 1.0.2".
std::string VersionCaption();

// Ending the program while a command runs. The question a close request
// asks then (none while no command runs):
const char* EndDuringCommandPrompt(const Context& ctx);
// Asks it; true when the program may end (no command runs, or the user said Yes).
bool ConfirmEnd(Context& ctx);
// Switches the command station back before the process ends in the middle
// of a command. False while the link is inside its own transport work (a
// paced write, its echo box): the station's message would wait for it, so
// the front end tries again a moment later.
bool PrepareEndDuringCommand(Context& ctx);

// The prompts of a close request during an update run and during another
// command (a check, a service request, choosing a package).
inline constexpr const char* kCloseDuringRunPrompt =
    "Ein Update läuft gerade.\r\rWirklich beenden? Der Handregler kann dann unbrauchbar bleiben.";
inline constexpr const char* kCloseDuringRequestPrompt = "Eine Anfrage läuft gerade.\r\rWirklich beenden?";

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
