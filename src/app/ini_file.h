#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace korvo {

// Calls `take` with every "key=value" line of `section` ("[Device]") in the
// optional .ini file at `path`, read up to `maxBytes`; keys and values come
// trimmed. A missing file (or one that is no ordinary file), comment lines
// (";", "#") and lines longer than kMaxTextLineBytes are passed over.
void forEachIniValue(const std::string& path, const std::string& section, std::size_t maxBytes,
                     const std::function<void(const std::string& key, const std::string& value)>& take);

} // namespace korvo
