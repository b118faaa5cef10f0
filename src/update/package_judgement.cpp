#include "update/package_judgement.h"

#include "package/firmware_file.h"
#include "platform/user_interface.h"
#include "upload/package_check.h"

namespace korvo {

namespace {

PackageJudgement findFault(const PackageIndex& package, const std::string& indexPath)
{
    if (package.problem)
        return {false, package.problem->file, package.problem->what};
    if (package.namesNoFile())
        return indexPath.empty() ? PackageJudgement{false, {}, kNoPackageChosen}
                                 : PackageJudgement{false, indexPath, kIndexNamesNoFile};
    // A firmware file the transfer could not read whole stops it after the
    // station was switched: it is looked at now. (Its header and version were
    // checked when the package was loaded.)
    for (const std::string* firmware : {&package.ZentraleFile, &package.FunkFile}) {
        if (firmware->empty())
            continue;
        FirmwareImage image;
        const FirmwareFileError error = ReadFirmwareImage(*firmware, image);
        if (error == FirmwareFileError::CannotOpen || error == FirmwareFileError::TooShort)
            return {false, *firmware, "Datei fehlt oder ist unvollständig!"};
    }
    if (const auto problem = FindPackageDataProblem(package))
        return {false, problem->file, problem->what};
    return {};
}

} // namespace

std::string packageRefusedPrompt(const PackageJudgement& judgement)
{
    if (judgement.file.empty())
        return judgement.what + "\r\rBitte ein Updatefile wählen: im Fenster im Menü \"Datei\" unter "
                                "\"Update-Datei\", auf der Kommandozeile mit --package.";
    return judgement.file + "\r" + judgement.what +
           "\r\rEs wurde nichts an die Zentrale oder den Handregler gesendet.\r"
           "Bitte das Updatefile vervollständigen oder ein anderes wählen.";
}

PackageJudgement JudgePackage(UserInterface& ui, const PackageIndex& package, const std::string& indexPath)
{
    PackageJudgement judgement = findFault(package, indexPath);
    if (!judgement.usable)
        ui.messageBox(packageRefusedPrompt(judgement), kPackageRefusedTitle, Buttons::Ok, Icon::Critical);
    return judgement;
}

} // namespace korvo
