#pragma once

#include <string>
#include <vector>

namespace korvo {

// The program's arguments as the user typed them, in UTF-8 (argv would be
// in the ANSI code page and lose every character outside it).
std::vector<std::string> utf8Arguments();
// The folder of the running program (UTF-8).
std::string programFolder();
// The user's decimal separator, for the version labels (1,5 on a German system).
char decimalSeparator();

} // namespace korvo
