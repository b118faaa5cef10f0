#pragma once

namespace korvo {

class BootLoader;
class UserInterface;

// What the data upload works with: the handheld's boot loader, the user
// interface for its status and boxes, whether each record's page is
// programmed on its own and whether programmed pages are read back (device
// settings).
struct UploadTarget {
    BootLoader& loader;
    UserInterface& ui;
    bool programEachRecord = false;
    bool verifyData = true;
};

} // namespace korvo
