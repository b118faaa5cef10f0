/*
 * Hands the wait to the waiter of the context's link.
 */
#include "flashing/wait.h"

#include "app/context.h"

namespace korvo {

void WaitSeconds(Context& ctx, double seconds)
{
    ctx.link.waiter().WaitSeconds(seconds);
}

} // namespace korvo
