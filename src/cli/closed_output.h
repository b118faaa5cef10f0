#pragma once

namespace korvo {

// A reader that goes away (a pager that is quit, `| head`) must not end the
// update half way with the command station left in its update mode: writes
// to the closed output fail instead of ending the process, the stream stops
// printing and the run goes on to its end and its exit status.
void keepRunningWhenOutputCloses();

} // namespace korvo
