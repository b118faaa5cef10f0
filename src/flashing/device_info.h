#pragma once

namespace korvo {

class Context;

// The handheld's identification request: its data reply lands in DevData 0..19
// (version, date, article number). Returns 0 when it arrived within 2 s,
// 1 otherwise; shows no box.
int QueryDeviceInfo(Context& ctx);

} // namespace korvo
