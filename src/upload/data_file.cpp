#include "upload/data_file.h"

#include "app/bounded_file.h"
#include "app/context.h"

namespace korvo {

void ShowDataFileError(Context& ctx, const std::string& path)
{
    ctx.ui.messageBox(path + "\r" + "Datei fehlt oder ist unvollständig!", "Fehler!", Buttons::Ok, Icon::Critical);
}

bool ReadDataFile(Context& ctx, const std::string& path, std::size_t minimumBytes, std::vector<std::uint8_t>& bytes)
{
    // Nothing after the block's size is used, so nothing more is read.
    if (readFileStart(path, minimumBytes, bytes) && bytes.size() >= minimumBytes)
        return true;
    bytes.clear();
    ShowDataFileError(ctx, path);
    return false;
}

} // namespace korvo
