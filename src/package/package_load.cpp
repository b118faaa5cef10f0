#include "package/package_index.h"

#include "package/firmware_file.h"
#include "package/package_path.h"
#include "platform/user_interface.h"
#include "text/bounded_file.h"
#include "text/number_text.h"
#include "text/utf8_path.h"

#include <filesystem>
#include <system_error>

namespace korvo {

namespace {

// Checks one firmware file against the version the index announces (an absent
// key counts as 0). A header failure has shown its own box and leaves an empty
// version text, which reads as 0, so normally "Falsche Version!" follows.
// Returns what is wrong for the run's refusal, or nothing when it matches.
std::optional<std::string> firmwareVersionFault(UserInterface& ui, const std::string& path,
                                                const std::optional<double>& announced)
{
    std::string versionText;
    std::string dateText;
    const int failed = ReadFirmwareHeader(ui, path, versionText, dateText);
    if (leadingNumber(versionText) == announced.value_or(0.0))
        return std::nullopt;
    ui.messageBox("Falsche Version!", "Fehler", Buttons::Ok, Icon::Critical);
    // Written as the firmware's own version is, with a point.
    const std::string announcedText = " das Updatefile nennt Version " + numberText(announced.value_or(0.0)) + ".";
    if (failed != 0)
        return "Falsche Version! Die Firmware-Datei fehlt oder ist keine Firmware-Datei;" + announcedText;
    return "Falsche Version! Die Firmware-Datei enthält Version " + versionText + "," + announcedText;
}

// The index's folder, made absolute where the path was relative; with its
// trailing separator.
std::string absolutePackageFolder(const std::string& indexPath)
{
    const std::string folder = packageFolderOf(indexPath);
    std::error_code error;
    const auto base = std::filesystem::current_path(error);
    if (error || (!folder.empty() && pathFromUtf8(folder).is_absolute()))
        return folder;
    const std::string absolute = utf8FromPath(base / pathFromUtf8(folder));
    return absolute.back() == '/' || absolute.back() == '\\' ? absolute : absolute + "/";
}

std::string versionLabel(const std::optional<double>& version, char decimalSeparator)
{
    return version ? numberText(*version, decimalSeparator) : std::string();
}

} // namespace

void LoadPackageIndex(PackageIndex& package, UserInterface& ui, char decimalSeparator, const std::string& path)
{
    const std::string folder = absolutePackageFolder(path);
    ParsedPackageIndex parsed;
    // A missing or unreadable index reads as an empty one.
    std::string bytes;
    bool cut = false;
    const bool read = readTextFile(path, kMaxIndexFileBytes, bytes, cut);
    if (read)
        parsed = parsePackageIndexText(bytes, cut);
    package = std::move(parsed.package);
    package.PackageFolder = folder;
    if (!read)
        package.problem = unreadableIndexProblem(path);

    // The starter-set firmware is checked first; after a mismatch the other
    // is not looked at. A rejected package keeps no firmware name, so no run
    // can flash a file the check did not accept.
    std::optional<PackageProblem> rejection;
    const auto rejectFirmware = [&package, &rejection] {
        package.ZentraleFile.clear();
        package.FunkFile.clear();
        package.problem = rejection;
    };
    const auto firmwarePath = [&](const std::string& name, const std::optional<double>& announced,
                                  std::string& fullPath) {
        if (name.empty())
            return true;
        const PackageFile file = packageFile(folder, name);
        // A name leading outside the package is read as no file at all ("Updatefile
        // nicht vorhanden!") and never kept, whatever version the index announces.
        if (auto fault = firmwareVersionFault(ui, file.inside ? file.path : std::string(), announced)) {
            rejection = PackageProblem{file.path, std::move(*fault)};
            return false;
        }
        fullPath = file.inside ? file.path : std::string();
        return true;
    };
    std::string zentralePath;
    if (!firmwarePath(package.ZentraleFile, parsed.zentraleVersion, zentralePath))
        return rejectFirmware();
    std::string funkPath;
    if (!firmwarePath(package.FunkFile, parsed.funkVersion, funkPath))
        return rejectFirmware();
    package.ZentraleFile = zentralePath;
    package.FunkFile = funkPath;

    ui.setFunkVersion(versionLabel(parsed.funkVersion, decimalSeparator));
    ui.setZentraleVersion(versionLabel(parsed.zentraleVersion, decimalSeparator));
}

} // namespace korvo
