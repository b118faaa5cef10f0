/*
 * Tests a package's data files one after the other and stops at the first that cannot be used.
 * FindPackageDataProblem does the reading and returns a path with its reason; CheckPackageData
 * turns that into a box and a result code. Language files are parsed with the upload's own parser,
 * other files are judged by length and content.
 */
#include "upload/package_check.h"

#include "package/package_path.h"
#include "platform/user_interface.h"
#include "text/bounded_file.h"
#include "upload/data_blocks.h"
#include "upload/data_file.h"
#include "upload/language_file.h"

#include <cstdint>
#include <vector>

namespace korvo {

namespace {

constexpr const char* kMissingOrShort = "Datei fehlt oder ist unvollständig!";

} // namespace

std::string malformedLanguageLineText(int lineNumber)
{
    return "Falsche Dateiformat! In Zeile " + std::to_string(lineNumber) + " steht an dritter Stelle kein \":\".";
}

std::optional<PackageProblem> FindPackageDataProblem(const PackageIndex& package)
{
    for (const auto& data : packageDataFiles(package)) {
        const PackageFile file = packageFile(package.PackageFolder, data.name);
        // Tested before the path is opened, so a name that leads out of the folder is reported
        // without its file being read.
        if (!file.inside)
            return PackageProblem{file.path, kMissingOrShort};
        if (data.block == DataBlock::Language) {
            std::string bytes;
            bool cut = false;
            if (!readTextFile(file.path, kMaxLanguageFileBytes, bytes, cut))
                return PackageProblem{file.path, kMissingOrShort};
            // A line the upload would stop at leaves the rest of the file
            // unwritten: a file cut off mid-line would be taken in part.
            if (const LanguageFile texts = parseLanguageFile(bytes, cut); texts.malformed)
                return PackageProblem{file.path, malformedLanguageLineText(texts.malformedLine)};
            continue;
        }
        std::vector<std::uint8_t> bytes;
        const std::size_t needed = minimumFileBytes(data.block);
        // The order matters: dataFileFits() only gets bytes that are known to reach the block's
        // minimum length.
        if (!readFileStart(file.path, needed, bytes) || bytes.size() < needed || !dataFileFits(data.block, bytes))
            return PackageProblem{file.path, kMissingOrShort};
    }
    // Reached only when each listed file passed, so an empty result means no problem.
    return std::nullopt;
}

Result CheckPackageData(UserInterface& ui, const PackageIndex& package)
{
    const auto problem = FindPackageDataProblem(package);
    if (!problem)
        return kOk;
    ui.messageBox(problem->file + "\r" + problem->what, "Fehler!", Buttons::Ok, Icon::Critical);
    return kBadDataFile;
}

} // namespace korvo
