#pragma once

#include "package/package_index.h"

#include <string>

namespace korvo {

class UserInterface;

// Whether a run may start from a package, and if not, which file is at fault
// and what is wrong with it.
struct PackageJudgement {
    bool usable = true;
    std::string file; // empty when no package is chosen at all
    std::string what;
};

inline constexpr const char* kPackageRefusedTitle = "Fehler!";
inline constexpr const char* kNoPackageChosen = "Es ist kein Updatefile gewählt!";
inline constexpr const char* kIndexNamesNoFile = "Das Updatefile nennt keine Firmware- und keine Datendatei!";

// Judges the package a run would use before the port is opened: the problem
// its load found (a missing or unreadable index, a firmware of another
// version than announced), an index that names no file, a firmware file that
// is missing or short, and every data file (FindPackageDataProblem).
// `indexPath` is the chosen index (UpdateFile). When it finds a fault it
// shows one box that names the file and what is wrong, and the run must not
// start: nothing may be sent to the station or the handheld.
PackageJudgement JudgePackage(UserInterface& ui, const PackageIndex& package, const std::string& indexPath);

// The box's prompt for a refused package.
std::string packageRefusedPrompt(const PackageJudgement& judgement);

} // namespace korvo
