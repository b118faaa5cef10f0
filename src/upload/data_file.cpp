#include "upload/data_file.h"

#include "platform/user_interface.h"
#include "text/bounded_file.h"

namespace korvo {

void ShowDataFileError(UserInterface& ui, const std::string& path)
{
    ui.messageBox(path + "\r" + "Datei fehlt oder ist unvollständig!", "Fehler!", Buttons::Ok, Icon::Critical);
}

bool ReadDataFile(UserInterface& ui, const std::string& path, std::size_t minimumBytes,
                  std::vector<std::uint8_t>& bytes)
{
    // Nothing after the block's size is used, so nothing more is read.
    if (readFileStart(path, minimumBytes, bytes) && bytes.size() >= minimumBytes)
        return true;
    bytes.clear();
    ShowDataFileError(ui, path);
    return false;
}

} // namespace korvo
