#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korvo {

// The window program's help, German like all of its texts.
extern const char* const kWindowHelp;

// Serves -h/--help/-?/--help-all and -v/--version of the window program on
// `out` before anything of the window system is made, so that they work
// without a display. True when one was asked for and the program is to end.
bool serveWindowInformationOptions(const std::vector<std::string>& arguments, std::ostream& out);

} // namespace korvo
