#include "upload/page_group.h"

#include "commands/buffer_write.h"
#include "commands/flash_map.h"

namespace korvo {

namespace {

int pageOf(int address)
{
    return address / kFlashPageSize * kFlashPageSize;
}

} // namespace

PageGroup::PageGroup(BootLoader& loader, bool programEachRecord)
    : loader_(loader), programEachRecord_(programEachRecord)
{
}

Result PageGroup::enterPage(int pageAddress)
{
    if (pageAddress_ != kNoPage && pageAddress_ == pageOf(pageAddress))
        return kOk;
    if (const Result result = finish())
        return result;
    if (const Result result = loader_.move_spibuf_to_buf1(pageAddress))
        return result;
    pageAddress_ = pageOf(pageAddress);
    return kOk;
}

Result PageGroup::recordWritten()
{
    return programEachRecord_ ? finish() : kOk;
}

Result PageGroup::finish()
{
    if (pageAddress_ == kNoPage)
        return kOk;
    const int pageAddress = pageAddress_;
    pageAddress_ = kNoPage;
    return loader_.write_buf1_to_flash(pageAddress);
}

} // namespace korvo
