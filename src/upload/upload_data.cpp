#include "upload/upload_data.h"

#include "commands/boot_loader.h"
#include "package/package_path.h"
#include "upload/characters_configuration.h"
#include "upload/language_texts.h"
#include "upload/symbol_data.h"

#include <array>

namespace korvo {

namespace {

// Language number = position in this list; it selects the language's area in
// the handheld's flash.
constexpr std::array<std::string PackageIndex::*, kLanguageCount> kLanguageFiles{
    &PackageIndex::DeutschFile,     &PackageIndex::EnglischFile,   &PackageIndex::FranzoesischFile,
    &PackageIndex::ItalienischFile, &PackageIndex::NlFile,         &PackageIndex::SpanischFile,
    &PackageIndex::SchwedischFile,  &PackageIndex::DaenischFile,   &PackageIndex::CatalanFile,
    &PackageIndex::TschechischFile, &PackageIndex::PolnischFile};

using BlockUpload = Result (*)(BootLoader&, UserInterface&, const std::string&);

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
Result checkHandheldAnswers(BootLoader& loader)
{
    if (loader.QueryDeviceInfo() == 0)
        return kOk;
    if (const Result result = loader.send_pm01(false))
        return result;
    return loader.QueryDeviceInfo();
}

} // namespace

Result UploadData(BootLoader& loader, UserInterface& ui, const PackageIndex& runPackage)
{
    if (const Result result = checkHandheldAnswers(loader))
        return result;

    // A copy: a box shown during the upload lets events run, and nothing of
    // that may change which files this run loads.
    const PackageIndex package = runPackage;
    const auto fullPath = [&](const std::string& name) { return resolvePackagePath(package.PackageFolder, name); };

    for (int language = 0; language < kLanguageCount; ++language) {
        const std::string& name = package.*kLanguageFiles[static_cast<std::size_t>(language)];
        if (name.empty())
            continue;
        if (const Result result = UploadLanguageFile(loader, ui, fullPath(name), language))
            return result;
    }

    for (const auto& block : kTurnoutBlocks) {
        const std::string& name = package.*block.file;
        if (name.empty())
            continue;
        if (const Result result = block.upload(loader, ui, fullPath(name)))
            return result;
    }

    for (const auto& name : package.ZeichenFiles) {
        if (const Result result = UploadCharacter(loader, ui, fullPath(name)))
            return result;
    }

    if (const Result result = WriteNewConfiguration(loader, ui))
        return result;

    loader.send_pm01(true);
    loader.waiter().WaitSeconds(1);
    return kOk;
}

} // namespace korvo
