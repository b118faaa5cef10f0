#include "cli/closed_output.h"

#include <csignal>

namespace korvo {

void keepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace korvo
