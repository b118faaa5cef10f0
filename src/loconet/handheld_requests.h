#pragma once

namespace korvo {

class Context;

// Number of PM01 attempts after the first (the counter runs 0..20).
constexpr int kPm01LastAttempt = 20;

// The boot loader's acknowledgement request. With noWait the request is only
// placed (result 0). Otherwise up to 21 attempts of one second each; the status
// line shows "PM01=" with the attempt counter after each failed one. Returns 0
// when acknowledged, 1 when every attempt failed.
int send_pm01(Context& ctx, bool noWait);

// Makes the handheld leave its boot loader and start its firmware. No answer.
void restart_handheld(Context& ctx);

} // namespace korvo
