#pragma once

#include "commands/result.h"

namespace korvo {

class BootLoader;

// Builds one flash page at a time in the flash chip's buffer 1 from records
// that are written into it one after the other (texts, characters), and
// programs each page once: when a record of another page comes, or at the
// end. A page is first copied into buffer 1, so that its records that are
// not written keep their contents. A page entered again after another one is
// copied and programmed again. With `programEachRecord` every record's page
// is copied and programmed on its own.
//
// A failing request leaves the page being built unprogrammed; the caller
// stops and drops the group.
class PageGroup {
public:
    PageGroup(BootLoader& loader, bool programEachRecord);

    // Makes buffer 1 hold the page at `pageAddress` before a record of it is
    // written: programs the page being built when it is another one, then
    // copies the new page. Returns 0 or the failing request's result.
    Result enterPage(int pageAddress);
    // Called after a record went into buffer 1.
    Result recordWritten();
    // Programs the page being built, if any. Returns 0 or the request's result.
    Result finish();

private:
    static constexpr int kNoPage = -1;

    BootLoader& loader_;
    bool programEachRecord_;
    int pageAddress_ = kNoPage;
};

} // namespace korvo
