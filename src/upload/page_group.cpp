#include "upload/page_group.h"

#include "loconet/buffer_write.h"
#include "loconet/flash_buffer_commands.h"

namespace korvo {

namespace {

int pageOf(int address)
{
    return address / kFlashPageSize * kFlashPageSize;
}

} // namespace

PageGroup::PageGroup(Context& ctx, bool programEachRecord) : ctx_(ctx), programEachRecord_(programEachRecord) {}

int PageGroup::enterPage(int pageAddress)
{
    if (pageAddress_ != kNoPage && pageAddress_ == pageOf(pageAddress))
        return 0;
    if (const int result = finish())
        return result;
    if (const int result = move_spibuf_to_buf1(ctx_, pageAddress))
        return result;
    pageAddress_ = pageOf(pageAddress);
    return 0;
}

int PageGroup::recordWritten()
{
    return programEachRecord_ ? finish() : 0;
}

int PageGroup::finish()
{
    if (pageAddress_ == kNoPage)
        return 0;
    const int pageAddress = pageAddress_;
    pageAddress_ = kNoPage;
    return write_buf1_to_flash(ctx_, pageAddress);
}

} // namespace korvo
