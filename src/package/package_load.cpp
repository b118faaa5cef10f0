#include "package/package_index.h"

#include "package/firmware_file.h"
#include "package/package_path.h"
#include "platform/user_interface.h"
#include "text/number_text.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace korvo {

namespace {

// Checks one firmware file against the version the index announces (an absent
// key counts as 0). A header failure has shown its own box and leaves an empty
// version text, which reads as 0, so normally "Falsche Version!" follows.
bool firmwareVersionMatches(UserInterface& ui, const std::string& path, const std::optional<double>& announced)
{
    std::string versionText;
    std::string dateText;
    ReadFirmwareHeader(ui, path, versionText, dateText);
    if (leadingNumber(versionText) == announced.value_or(0.0))
        return true;
    ui.messageBox("Falsche Version!", "Fehler", Buttons::Ok, Icon::Critical);
    return false;
}

std::string versionLabel(const std::optional<double>& version, char decimalSeparator)
{
    return version ? numberText(*version, decimalSeparator) : std::string();
}

} // namespace

void LoadPackageIndex(PackageIndex& package, UserInterface& ui, char decimalSeparator, const std::string& path)
{
    const std::string folder = packageFolderOf(path);
    ParsedPackageIndex parsed;
    // A missing or unreadable index reads as an empty one. Only ordinary
    // files are read: a pipe or device could block or never end.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        std::ifstream file(path, std::ios::binary);
        if (file)
            parsed = readPackageIndex(file);
    }
    package = std::move(parsed.package);
    package.PackageFolder = folder;

    // The starter-set firmware is checked first; after a mismatch the other
    // is not looked at and the names stay as written in the index.
    std::string zentralePath;
    if (!package.ZentraleFile.empty()) {
        zentralePath = resolvePackagePath(folder, package.ZentraleFile);
        if (!firmwareVersionMatches(ui, zentralePath, parsed.zentraleVersion))
            return;
    }
    std::string funkPath;
    if (!package.FunkFile.empty()) {
        funkPath = resolvePackagePath(folder, package.FunkFile);
        if (!firmwareVersionMatches(ui, funkPath, parsed.funkVersion))
            return;
    }
    package.ZentraleFile = zentralePath;
    package.FunkFile = funkPath;

    ui.setFunkVersion(versionLabel(parsed.funkVersion, decimalSeparator));
    ui.setZentraleVersion(versionLabel(parsed.zentraleVersion, decimalSeparator));
}

} // namespace korvo
