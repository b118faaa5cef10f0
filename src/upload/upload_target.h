#pragma once

namespace korvo {

class BootLoader;
class UserInterface;

// What the data upload works with: the handheld's boot loader, the user
// interface for its status and boxes, and whether each record's page is
// programmed on its own (a device setting).
struct UploadTarget {
    BootLoader& loader;
    UserInterface& ui;
    bool programEachRecord = false;
};

} // namespace korvo
