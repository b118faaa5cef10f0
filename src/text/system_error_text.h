#pragma once

#include <string>

namespace korvo {

// The operating system's error texts that reach a user (a port or a file that
// cannot be opened), in German. The system gives them in English, or in the
// user's language where its C library has them translated.

// The German text of an error number; empty for one not among those known.
std::string systemErrorText(int errorNumber);

// The error number whose system text is `text` (in English, or as the C
// library words it in the running program's language); 0 when it is none of
// the numbers systemErrorText knows.
int systemErrorNumberOf(const std::string& text);

// `text` in German when it is a known system text; otherwise unchanged.
std::string germanSystemText(const std::string& text);

} // namespace korvo
