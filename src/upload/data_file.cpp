#include "upload/data_file.h"

#include "platform/user_interface.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvo {

void ShowDataFileError(UserInterface& ui, const std::string& path)
{
    ui.messageBox(path + "\r" + "Datei fehlt oder ist unvollständig!", "Fehler!", Buttons::Ok, Icon::Critical);
}

bool ReadDataFile(UserInterface& ui, const std::string& path, std::size_t minimumBytes, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::error_code error;
    bool readable = std::filesystem::is_regular_file(path, error);
    if (readable) {
        std::ifstream file(path, std::ios::binary);
        readable = file.is_open();
        if (readable) {
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            readable = !file.bad();
        }
    }
    if (readable && bytes.size() >= minimumBytes)
        return true;
    bytes.clear();
    ShowDataFileError(ui, path);
    return false;
}

} // namespace korvo
