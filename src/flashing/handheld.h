#pragma once

#include <string>

namespace korvo {

// Which handheld the last detection recognised.
struct HandheldState {
    int HandheldType = 0;          // 0 = none, 1 = radio or LocoNet handheld, 2 = starter-set handheld
    std::string HandheldTypeName;  // kept from an earlier run when nothing is recognised
};

} // namespace korvo
