#pragma once

#include "commands/boot_loader.h"

namespace korvo {

// The serial flash's command that writes the following bytes into its page
// buffer ("buffer 1") at a byte position of the 512-byte page.
constexpr int kFlashBufferWrite = 0x84;
constexpr int kBufferWriteHeaderBytes = 4;

} // namespace korvo
