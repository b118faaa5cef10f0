#include "upload/package_check.h"

#include "app/context.h"
#include "package/package_path.h"
#include "upload/data_blocks.h"
#include "upload/data_file.h"
#include "upload/language_file.h"

#include <cstdint>
#include <vector>

namespace korvo {

int CheckPackageData(Context& ctx)
{
    const PackageIndex& package = ctx.package;
    for (const auto& data : packageDataFiles(package)) {
        const PackageFile file = packageFile(package.PackageFolder, data.name);
        if (!file.inside) {
            ShowDataFileError(ctx, file.path);
            return kDataFileError;
        }
        if (data.block == DataBlock::Language) {
            LanguageFile texts;
            if (!ReadLanguageFile(ctx, file.path, texts))
                return kDataFileError;
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (!ReadDataFile(ctx, file.path, minimumFileBytes(data.block), bytes))
            return kDataFileError;
        if (!dataFileFits(data.block, bytes)) {
            ShowDataFileError(ctx, file.path);
            return kDataFileError;
        }
    }
    return 0;
}

} // namespace korvo
