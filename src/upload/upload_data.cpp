#include "upload/upload_data.h"

#include "app/context.h"
#include "flashing/device_info.h"
#include "flashing/wait.h"
#include "loconet/handheld_requests.h"
#include "package/package_path.h"
#include "upload/characters_configuration.h"
#include "upload/language_texts.h"
#include "upload/symbol_data.h"

#include <array>
#include <vector>

namespace korvo {

namespace {

// Language number = position in this list; it selects the language's area in
// the handheld's flash.
constexpr std::array<std::string PackageIndex::*, kLanguageCount> kLanguageFiles{
    &PackageIndex::DeutschFile,     &PackageIndex::EnglischFile,   &PackageIndex::FranzoesischFile,
    &PackageIndex::ItalienischFile, &PackageIndex::NlFile,         &PackageIndex::SpanischFile,
    &PackageIndex::SchwedischFile,  &PackageIndex::DaenischFile,   &PackageIndex::CatalanFile,
    &PackageIndex::TschechischFile, &PackageIndex::PolnischFile};

using BlockUpload = int (*)(Context&, const std::string&);

struct TurnoutBlock {
    std::string PackageIndex::*file;
    BlockUpload upload;
};

constexpr std::array<TurnoutBlock, 3> kTurnoutBlocks{{
    {&PackageIndex::WeichensymboleFile, &UploadTurnoutSymbols},
    {&PackageIndex::WeichenzuordnungFile, &UploadSymbolAssignment},
    {&PackageIndex::WeichenlisteFile, &UploadTurnoutList},
}};

// Only proves that the handheld answers; the reply itself is not used.
int checkHandheldAnswers(Context& ctx)
{
    if (QueryDeviceInfo(ctx) == 0)
        return 0;
    if (const int result = send_pm01(ctx, false))
        return result;
    return QueryDeviceInfo(ctx);
}

} // namespace

int UploadData(Context& ctx)
{
    if (const int result = checkHandheldAnswers(ctx))
        return result;

    // A copy: a box shown during the upload lets events run, and nothing of
    // that may change which files this run loads.
    const PackageIndex package = ctx.package;
    const auto fullPath = [&](const std::string& name) { return resolvePackagePath(package.PackageFolder, name); };

    for (int language = 0; language < kLanguageCount; ++language) {
        const std::string& name = package.*kLanguageFiles[static_cast<std::size_t>(language)];
        if (name.empty())
            continue;
        if (const int result = UploadLanguageFile(ctx, fullPath(name), language))
            return result;
    }

    for (const auto& block : kTurnoutBlocks) {
        const std::string& name = package.*block.file;
        if (name.empty())
            continue;
        if (const int result = block.upload(ctx, fullPath(name)))
            return result;
    }

    std::vector<std::string> characterPaths;
    for (const auto& name : package.ZeichenFiles)
        characterPaths.push_back(fullPath(name));
    if (const int result = UploadCharacters(ctx, characterPaths))
        return result;

    if (const int result = WriteNewConfiguration(ctx))
        return result;

    send_pm01(ctx, true);
    WaitSeconds(ctx, 1);
    return 0;
}

} // namespace korvo
