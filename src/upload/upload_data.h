#pragma once

#include "commands/result.h"
#include "package/package_index.h"
#include "upload/upload_target.h"

namespace korvo {

// Loads the data blocks of `package` into the handheld after
// its firmware: languages 0..10, turnout symbols, symbol assignment, turnout
// list, every character file in package order, then the new configuration,
// and finally a PM01 request that is not waited for. A block whose file name
// is empty is skipped. First proves that the handheld answers.
// Returns kOk when everything was loaded, otherwise the result of the failing
// step (nothing after it is done).
Result UploadData(const UploadTarget& target, const PackageIndex& package);

} // namespace korvo
