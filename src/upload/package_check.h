#pragma once

#include "commands/result.h"
#include "package/package_index.h"

#include <optional>
#include <string>

namespace korvo {

class UserInterface;

// What a language file's malformed line is called in the boxes.
std::string malformedLanguageLineText(int lineNumber);

// The first data file of `package` that cannot be loaded whole, with what is
// wrong: it leads outside the package folder, is missing, no readable
// ordinary file or shorter than its block needs, a character file names a
// place outside the character area, or a language file holds a line without
// ":" as third character (a cut-off last line, too). Shows nothing, sends
// nothing.
std::optional<PackageProblem> FindPackageDataProblem(const PackageIndex& package);

// Checks every data file of `package` before anything is written
// (FindPackageDataProblem). On the first file that fails, shows the
// data-file box naming it and returns kBadDataFile; otherwise kOk. Sends
// nothing.
Result CheckPackageData(UserInterface& ui, const PackageIndex& package);

} // namespace korvo
