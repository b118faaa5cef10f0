#pragma once

#include "commands/result.h"
#include "package/package_index.h"

namespace korvo {

class UserInterface;

// Checks every data file of `package` before anything is written: it lies
// inside the package folder, is a readable ordinary file, holds at least its
// block's bytes, and a character file names a place inside the character
// area. On the first file that fails, shows the data-file box naming it and
// returns kBadDataFile; otherwise kOk. Sends nothing.
Result CheckPackageData(UserInterface& ui, const PackageIndex& package);

} // namespace korvo
