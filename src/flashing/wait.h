#pragma once

namespace korvo {

class Context;

// Waits strictly more than `seconds` while pending events keep running.
void WaitSeconds(Context& ctx, double seconds);

} // namespace korvo
