/*
 * Goes through a package's data files before an upload and stops at the first one that cannot be
 * used. Each file is tested for its folder, then read, then, for binary blocks, tested for
 * content.
 */
#include "upload/package_check.h"

#include "package/package_path.h"
#include "upload/data_blocks.h"
#include "upload/data_file.h"
#include "upload/language_file.h"

#include <cstdint>
#include <vector>

namespace korvo {

Result CheckPackageData(UserInterface& ui, const PackageIndex& package)
{
    for (const auto& data : packageDataFiles(package)) {
        const PackageFile file = packageFile(package.PackageFolder, data.name);
        if (!file.inside) {
            ShowDataFileError(ui, file.path);
            return kBadDataFile;
        }
        if (data.block == DataBlock::Language) {
            LanguageFile texts;
            if (!ReadLanguageFile(ui, file.path, texts))
                return kBadDataFile;
            // A malformed line does not fail the check; the language upload reports it and goes
            // on.
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (!ReadDataFile(ui, file.path, minimumFileBytes(data.block), bytes))
            return kBadDataFile;
        // Needs the bytes read above; ReadDataFile has already shown its own box if they were too
        // few.
        if (!dataFileFits(data.block, bytes)) {
            ShowDataFileError(ui, file.path);
            return kBadDataFile;
        }
    }
    return kOk;
}

} // namespace korvo
