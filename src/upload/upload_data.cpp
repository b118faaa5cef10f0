#include "platform/user_interface.h"
#include "upload/upload_data.h"

#include "commands/boot_loader.h"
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
Result checkHandheldAnswers(const UploadTarget& target)
{
    if (target.loader.QueryDeviceInfo().result == kOk)
        return kOk;
    if (const Result result = target.loader.send_pm01(false); result != kOk)
        return result;
    return target.loader.QueryDeviceInfo().result;
}

Result uploadBlock(const UploadTarget& target, const DataBlockFile& data, const std::string& path)
{
    switch (data.block) {
    case DataBlock::Language:
        return UploadLanguageFile(target, path, data.language);
    case DataBlock::TurnoutSymbols:
        return UploadTurnoutSymbols(target, path);
    case DataBlock::SymbolAssignment:
        return UploadSymbolAssignment(target, path);
    case DataBlock::TurnoutList:
        return UploadTurnoutList(target, path);
    case DataBlock::Character:
        break;  // collected and written together by UploadData
    }
    return kOk;
}

} // namespace

Result UploadData(const UploadTarget& target, const PackageIndex& runPackage)
{
    if (const Result result = checkHandheldAnswers(target); result != kOk)
        return result;

    // A copy: a box shown during the upload lets events run, and nothing of
    // that may change which files this run loads.
    const PackageIndex package = runPackage;
    // Characters come last; those that share a flash page are written together.
    std::vector<std::string> characterPaths;
    for (const auto& data : packageDataFiles(package)) {
        const PackageFile file = packageFile(package.PackageFolder, data.name);
        if (!file.inside) {
            ShowDataFileError(target.ui, file.path);
            return kBadDataFile;
        }
        if (data.block == DataBlock::Character) {
            characterPaths.push_back(file.path);
            continue;
        }
        if (const Result result = uploadBlock(target, data, file.path); result != kOk)
            return result;
    }
    if (const Result result = UploadCharacters(target, characterPaths); result != kOk)
        return result;

    if (const Result result = WriteNewConfiguration(target); result != kOk)
        return result;

    target.loader.send_pm01(true);
    target.loader.waiter().WaitSeconds(1);
    return kOk;
}

} // namespace korvo
