#include "cli/closed_output.h"

#include <csignal>

namespace korvo {

void keepRunningWhenOutputCloses()
{
    // Windows has no SIGPIPE: a write to a closed pipe fails there already.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

} // namespace korvo
