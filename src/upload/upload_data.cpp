#include "upload/upload_data.h"

#include "app/context.h"
#include "flashing/device_info.h"
#include "flashing/wait.h"
#include "loconet/handheld_requests.h"
#include "package/package_path.h"
#include "upload/characters_configuration.h"
#include "upload/data_blocks.h"
#include "upload/data_file.h"
#include "upload/language_texts.h"
#include "upload/symbol_data.h"

#include <vector>

namespace korvo {

namespace {

// Only proves that the handheld answers; the reply itself is not used.
int checkHandheldAnswers(Context& ctx)
{
    if (QueryDeviceInfo(ctx) == 0)
        return 0;
    if (const int result = send_pm01(ctx, false))
        return result;
    return QueryDeviceInfo(ctx);
}

int uploadBlock(Context& ctx, const DataBlockFile& data, const std::string& path)
{
    switch (data.block) {
    case DataBlock::Language:
        return UploadLanguageFile(ctx, path, data.language);
    case DataBlock::TurnoutSymbols:
        return UploadTurnoutSymbols(ctx, path);
    case DataBlock::SymbolAssignment:
        return UploadSymbolAssignment(ctx, path);
    case DataBlock::TurnoutList:
        return UploadTurnoutList(ctx, path);
    case DataBlock::Character:
        break;  // collected and written together by UploadData
    }
    return 0;
}

} // namespace

int UploadData(Context& ctx)
{
    if (const int result = checkHandheldAnswers(ctx))
        return result;

    // A copy: a box shown during the upload lets events run, and nothing of
    // that may change which files this run loads.
    const PackageIndex package = ctx.package;
    // Characters come last; those that share a flash page are written together.
    std::vector<std::string> characterPaths;
    for (const auto& data : packageDataFiles(package)) {
        const PackageFile file = packageFile(package.PackageFolder, data.name);
        if (!file.inside) {
            ShowDataFileError(ctx, file.path);
            return kDataFileError;
        }
        if (data.block == DataBlock::Character) {
            characterPaths.push_back(file.path);
            continue;
        }
        if (const int result = uploadBlock(ctx, data, file.path))
            return result;
    }
    if (const int result = UploadCharacters(ctx, characterPaths))
        return result;

    if (const int result = WriteNewConfiguration(ctx))
        return result;

    send_pm01(ctx, true);
    WaitSeconds(ctx, 1);
    return 0;
}

} // namespace korvo
