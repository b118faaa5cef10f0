#pragma once

#include <string>

namespace korvo {

// The two variants of the handheld, each with its own firmware file.
enum class HandheldType {
    None,       // not recognised
    Radio,      // radio or LocoNet handheld (the package's FUNK= file)
    StarterSet, // handheld of the digital starter set (ZENTRALE=)
};

// Which handheld the last detection recognised.
struct HandheldState {
    HandheldType type = HandheldType::None;
    std::string HandheldTypeName;  // kept from an earlier run when nothing is recognised
};

} // namespace korvo
