/*
 * Sends the identification request and turns the outcome of the exchange into 0 or 1.
 */
#include "flashing/device_info.h"

#include "app/context.h"
#include "loconet/message_forms.h"
#include "loconet/request.h"

namespace korvo {

int QueryDeviceInfo(Context& ctx)
{
    return ctx.link.exchange(handheldRequest({0, 3, 0, 0, 0}, {}), Awaited::DeviceData, kRequestTimeoutSeconds, "", 0)
               ? 0
               : 1;
}

} // namespace korvo
