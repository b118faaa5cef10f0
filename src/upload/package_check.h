#pragma once

namespace korvo {

class Context;

// Checks every data file of ctx.package before anything is written: it lies
// inside the package folder, is a readable ordinary file, holds at least its
// block's bytes, and a character file names a place inside the character
// area. On the first file that fails, shows the data-file box naming it and
// returns 99; otherwise 0. Sends nothing.
int CheckPackageData(Context& ctx);

} // namespace korvo
