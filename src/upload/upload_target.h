#pragma once

namespace korvo {

class BootLoader;
class UserInterface;

// What the data upload works with: the handheld's boot loader, the user
// interface for its status and boxes, whether each record's page is
// programmed on its own, whether programmed pages are verified and whether
// a page that already holds what the run writes is programmed all the same
// (device settings).
struct UploadTarget {
    BootLoader& loader;
    UserInterface& ui;
    bool programEachRecord = false;
    bool verifyData = true;
    bool writeAll = false;
};

} // namespace korvo
