#include "flashing/wait.h"

#include "app/context.h"

namespace korvo {

void WaitSeconds(Context& ctx, double seconds)
{
    const double start = ctx.clock.seconds();
    while (!(ctx.clock.seconds() - start > seconds))
        ctx.pump.runPending();
}

} // namespace korvo
