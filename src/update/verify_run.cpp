/*
 * Compares the handheld's flash with the package's files and turns the result into text lines and
 * a verdict. RunVerify enters update mode through EnterRun, then has Check compare the firmware
 * and each data block; both write their lines and counters into one shared VerifyOutcome. A stop
 * or a silent handheld ends the comparing early, whereas a mere difference is noted and the check
 * goes on. The handheld is restarted only after its firmware matched, and the command station is
 * switched back last. ShowVerifyLines later puts the collected lines into one box.
 */
#include "update/verify_run.h"

#include "commands/boot_loader.h"
#include "commands/command_station.h"
#include "flashing/firmware_transfer.h"
#include "flashing/flash_read.h"
#include "package/firmware_file.h"
#include "update/run_verdict.h"
#include "upload/expected_data.h"

namespace korvo {

namespace {

constexpr const char* kVerifyTitle = "Prüfen";

// The line of a block that was read: equal, or how many bytes differ and where the first one is.
std::string comparedLine(const std::string& name, const FlashComparison& comparison)
{
    // The result is looked at first, because a count of 0 after a failed read must not pass as
    // "gleich".
    if (comparison.result != kOk)
        return name + ": nicht lesbar";
    if (comparison.differing == 0)
        return name + ": gleich";
    const std::string at = flashAddressText(comparison.firstAddress);
    if (comparison.differing == 1)
        return name + ": 1 Byte abweichend, bei " + at;
    return name + ": " + std::to_string(comparison.differing) + " Bytes abweichend, erste bei " + at;
}

// NotChecked: the update would not write one either; Unusable: no match, nothing read.
enum class FirmwareCheck { Matched, Differs, NotChecked, Unusable };

// Keeps references to the run and the outcome, so both must outlive it. ArticleText has to be
// filled before firmware() is called, which decides by it.
class Check {
public:
    Check(const UpdateRunParts& run, VerifyOutcome& outcome) : run_(run), loader_(run.bootLoader), outcome_(outcome) {}

    // False when the check has to end: the handheld fell silent, or a stop.
    bool compare(const std::string& name, const std::vector<FlashPiece>& pieces, bool& equal)
    {
        run_.ui.setStatus("Prüfe " + name);
        const auto place = loader_.failures().at(name);
        // Set up before the read, so that a failure during CompareFlash can be quoted with its own
        // text; without one, the plain result text is used.
        const auto failures = loader_.failures().watch();
        const FlashComparison comparison = CompareFlash(loader_, pieces);
        equal = comparison.result == kOk && comparison.differing == 0;
        // Only these two results end the check. Any other failed read falls through, gets the line
        // "nicht lesbar" and counts as differing, and the next block is still tried.
        if (comparison.result == kStopped || comparison.result == kHandheldGone) {
            outcome_.entry.stopped = comparison.result == kStopped;
            outcome_.handheldGone = comparison.result == kHandheldGone;
            outcome_.entry.failure =
                "RunVerify: " + (failures.last() ? failures.last()->text() : resultText(comparison.result));
            return false;
        }
        outcome_.lines.push_back(comparedLine(name, comparison));
        ++(equal ? outcome_.blocksEqual : outcome_.blocksDiffering);
        return true;
    }

    // The firmware line. False when the check has to end.
    bool firmware(FirmwareCheck& found)
    {
        found = FirmwareCheck::NotChecked;
        const HandheldType type = run_.handheld.type;
        const std::string path = type == HandheldType::Radio        ? run_.package.FunkFile
                                 : type == HandheldType::StarterSet ? run_.package.ZentraleFile
                                                                    : "";
        const bool recognised = type != HandheldType::None;
        // A recognised handheld without a firmware file stays NotChecked, which does not spoil the
        // overall verdict; an unrecognised one becomes Unusable, which does.
        if (!recognised || path.empty()) {
            outcome_.lines.push_back(!recognised ? "Firmware: nicht geprüft, Handregler nicht erkannt"
                                                 : "Firmware: nicht geprüft, keine Firmware für diesen Handregler");
            // An update of a handheld that is not recognised writes no firmware either: that is no match.
            if (!recognised)
                found = FirmwareCheck::Unusable;
            return true;
        }
        if (ArticleText != "40250") {
            outcome_.lines.push_back("Firmware: nicht geprüft, der Handregler " + ArticleText +
                                     " erhält keine Firmware über dieses Update");
            return true;
        }
        FirmwareImage image;
        if (ReadFirmwareImage(path, image) != FirmwareFileError::None) {
            outcome_.lines.push_back("Firmware: Update-Datei nicht in Ordnung");
            found = FirmwareCheck::Unusable;
            return true;
        }
        // The image's blocks are joined without gaps into one piece from the base address, so
        // their order in the image must be their order in flash.
        FlashPiece piece{kFirmwareBaseAddress, {}};
        for (const auto& block : image.blocks)
            piece.bytes.insert(piece.bytes.end(), block.begin(), block.end());
        bool equal = false;
        if (!compare("Firmware", {piece}, equal))
            return false;
        // An unreadable firmware area also ends up as Differs, since `equal` is true only after a
        // successful read. The handheld is then not restarted.
        found = equal ? FirmwareCheck::Matched : FirmwareCheck::Differs;
        return true;
    }

    std::string ArticleText;

private:
    const UpdateRunParts& run_;
    BootLoader& loader_;
    VerifyOutcome& outcome_;
};

} // namespace

VerifyOutcome RunVerify(const UpdateRunParts& run)
{
    VerifyOutcome outcome;
    std::string VersionText;
    Check check(run, outcome);
    // When the entry fails, EnterRun has already switched the command station back, so returning
    // here skips leaveUpdateMode.
    if (!EnterRun(run, outcome.entry, VersionText, check.ArticleText, "Fehler beim Prüfen")) {
        outcome.handheldGone = outcome.entry.detectResult == kHandheldGone;
        return outcome;
    }

    // A copy: a box shown meanwhile lets events run, and nothing of that may
    // change what this check compares with.
    const PackageIndex package = run.package;
    FirmwareCheck firmware = FirmwareCheck::NotChecked;
    bool goOn = check.firmware(firmware);
    bool allEqual = firmware == FirmwareCheck::Matched || firmware == FirmwareCheck::NotChecked;
    if (goOn) {
        for (const auto& block : ExpectedDataBlocks(run.ui, package)) {
            // A file that cannot be read costs no request to the handheld: it counts as differing
            // and the loop moves on.
            if (!block.readable) {
                outcome.lines.push_back(block.name + ": Datei nicht lesbar");
                ++outcome.blocksDiffering;
                allEqual = false;
                continue;
            }
            bool equal = false;
            // The assignment is intended: `goOn` carries the early end out of the loop, where it
            // prevents the restart and a positive verdict.
            if (!(goOn = check.compare(block.name, block.pieces, equal)))
                break;
            allEqual = allEqual && equal;
        }
    }
    // Only a firmware that is right is started; a handheld with another one
    // stays in its boot loader, where an update finds it.
    if (goOn && firmware == FirmwareCheck::Matched) {
        int storedLocoAddress = 0;
        // Read before the restart, because the wait for the announcement needs this address. If
        // the read fails, no restart is sent, and the result is handled like a missing
        // announcement. Differing data blocks do not prevent the restart; only the firmware
        // decides.
        Result announced = ReadStoredLocoAddress(run.bootLoader, storedLocoAddress);
        const auto place = run.bootLoader.failures().at("Neustart");
        if (announced == kOk) {
            run.bootLoader.restart_handheld();
            announced = AwaitHandheldAnnouncement(run.bootLoader, run.ui, run.DeviceName, storedLocoAddress);
        }
        outcome.entry.stopped = announced == kStopped;
        if (announced != kOk) {
            outcome.lines.push_back(run.DeviceName + " hat sich nach dem Neustart nicht gemeldet");
            allEqual = false;
        }
    } else if (goOn && firmware == FirmwareCheck::Differs) {
        outcome.lines.push_back("Der Handregler bleibt in seinem Bootloader; ein Update schreibt die Firmware neu.");
    }
    // Comes before the box for a silent handheld, whose text relies on the station having been
    // switched back.
    run.station.leaveUpdateMode();
    if (outcome.handheldGone)
        ShowHandheldGone(run.ui);
    // `goOn` is needed here: if three blocks were equal and the handheld then fell silent, the
    // local `allEqual` would still be true although the rest was never compared.
    outcome.allEqual = goOn && allEqual && !outcome.entry.stopped;
    run.ui.setStatus(outcome.allEqual ? "Prüfen beendet: alles gleich" : "Prüfen beendet: Abweichungen");
    return outcome;
}

void ShowVerifyLines(UserInterface& ui, const VerifyOutcome& outcome)
{
    // Nothing was compared or noted, for example when the entry failed or the check ended during
    // the firmware read, so no box appears.
    if (outcome.lines.empty())
        return;
    // The extra "\r" after the verdict, together with the one before each following line, leaves
    // an empty line: verdict "V" and line "a" give "V\r\ra". With an empty verdict the text starts
    // directly with "a".
    std::string prompt = checkVerdict(outcome);
    if (!prompt.empty())
        prompt += "\r";
    for (const auto& line : outcome.lines)
        prompt += (prompt.empty() ? "" : "\r") + line;
    ui.messageBox(prompt, kVerifyTitle, Buttons::Ok, outcome.allEqual ? Icon::Information : Icon::Critical);
}

} // namespace korvo
