#pragma once

namespace korvo {

class Context;

// Loads the data blocks of the package in ctx.package into the handheld after
// its firmware: languages 0..10, turnout symbols, symbol assignment, turnout
// list, every character file in package order, then the new configuration,
// and finally a PM01 request that is not waited for. A block whose file name
// is empty is skipped. First proves that the handheld answers.
// Returns 0 when everything was loaded, otherwise the result of the failing
// step (nothing after it is done).
int UploadData(Context& ctx);

} // namespace korvo
