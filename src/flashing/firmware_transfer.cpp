/*
 * Replaces the firmware of a handheld over LocoNet and checks that it took. TransferFirmware()
 * runs a Transfer, whose steps go in a fixed order: pick and check the file, ask the user, write
 * the blocks page by page, then restart the handheld and compare its version. A step returns false
 * to end the run, with the outcome left in the caller's result and report. The image read in the
 * first step serves the later ones, and stage_ records how far the run got. The loco address is
 * read before the restart, since the wait afterwards recognises the handheld by it.
 */
#include "flashing/firmware_transfer.h"

#include "text/failure_texts.h"
#include "text/number_text.h"
#include "commands/boot_loader.h"
#include "commands/flash_map.h"
#include "flashing/flash_block.h"
#include "flashing/page_compare.h"
#include "package/firmware_file.h"

#include <algorithm>
#include <cmath>

namespace korvo {

// A firmware file holds the image as one record for each flash block.
static_assert(kFirmwareBlockCount == kFirmwareBlocks && kFirmwareBlockBytes == kBlockBytes);

namespace {

// The mark runs to the right and back in eight pictures; at four pictures a second one round takes
// 2 s.
constexpr const char* kWaitingPictures[8] = {"##        ", "  ##      ", "    ##    ", "      ##  ",
                                             "        ##", "      ##  ", "    ##    ", "  ##      "};

// The header line names the file format; a file without it is no firmware
// for this handheld, whatever its records look like.
bool hasFirmwareHeaderLine(const std::string& path)
{
    std::vector<std::uint8_t> start;
    std::string version;
    std::string date;
    return readFileStart(path, kFirmwareHeaderBytes, start) &&
           parseFirmwareHeader(start.data(), start.size(), version, date) == FirmwareHeaderCheck::Ok;
}

// Works on references to the caller's objects, so it must not outlive the call that made it.
// result_ is written only where a step has an outcome: with no file for the handheld or with
// another article it keeps the caller's value, and report_.notChanged carries the reason.
class Transfer {
public:
    Transfer(BootLoader& loader, UserInterface& ui, const FirmwareTransferInput& input, const std::string& versionText,
             const std::string& articleText, Result& result, FirmwareTransferReport& report)
        : loader_(loader), ui_(ui), input_(input), versionText_(versionText), articleText_(articleText),
          result_(result), report_(report)
    {
    }

    void run()
    {
        if (!chooseFile() || !askUser() || !writeBlocks() || !restartAndConfirm())
            return;
    }

private:
    Answer box(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon)
    {
        return ui_.messageBox(prompt, title, buttons, icon);
    }

    // Returns false on both paths, so a step can end with it directly. The box text depends on
    // stage_, which therefore has to be set before the command whose failure it describes.
    bool loconetFailure(Result commandResult)
    {
        // A stop is no failure of the line: the run ends without a box. A
        // handheld that fell silent gets the run's closing box.
        if (commandResult == kStopped || commandResult == kHandheldGone) {
            result_ = commandResult;
            return false;
        }
        box(firmwareOutputFailedPrompt(stage_), "Fehler", Buttons::Ok, Icon::Critical);
        ui_.reportProgress({RunPhase::Failed});
        ui_.setStatus("Fehler");
        result_ = commandResult;
        return false;
    }

    bool chooseFile()
    {
        const HandheldType type = input_.handheld.type;
        const std::string path = type == HandheldType::Radio        ? input_.FunkFile
                                 : type == HandheldType::StarterSet ? input_.ZentraleFile
                                                                    : "";
        // Comes before the test for an empty path, so a refused starter set gets its own box and
        // kDeclined whether or not a file is set for it.
        if (input_.refusesStarterSet && type == HandheldType::StarterSet) {
            box("Fehler: Update nicht möglich!\r falsche Handregler-Version  ", "Aero Vento Update", Buttons::Ok,
                Icon::Critical);
            result_ = kDeclined;
            return false;
        }
        if (path.empty()) {
            ui_.setStatus("Fehler im Updatefile!");
            report_.notChanged =
                type == HandheldType::None ? FirmwareNotChanged::NotRecognised : FirmwareNotChanged::NoFileForHandheld;
            return false;
        }
        // A handheld that names its variant does not take its firmware this
        // way, so its file does not matter: its data upload still runs.
        if (articleText_ != "40250") {
            box("Fehler!", "", Buttons::Ok, Icon::Critical);
            report_.notChanged = FirmwareNotChanged::OtherArticle;
            return false;
        }
        // The whole file is checked before anything is asked or written: a file
        // known to be bad must not replace a working firmware page by page.
        FirmwareFileError fileError = ReadFirmwareImage(path, image_);
        // A missing header line is turned into a record error so that it reaches the default case
        // below, with the same box as a damaged file. The header is looked at only if the image
        // itself was read without error.
        if (fileError == FirmwareFileError::None && !hasFirmwareHeaderLine(path))
            fileError = FirmwareFileError::BadRecordOrder;
        switch (fileError) {
        case FirmwareFileError::None:
            break;
        case FirmwareFileError::CannotOpen:
            box("Updatefile nicht vorhanden!", "Achtung!", Buttons::Ok, Icon::Critical);
            ui_.reportProgress({RunPhase::Failed});
            ui_.setStatus("Fehler");
            result_ = kBadFirmwareFile;
            return false;
        default:
            box("Das Update-File ist nicht in Ordnung\n\r oder passt nicht zum Gerät!", "Fehler", Buttons::Ok,
                Icon::Critical);
            ui_.reportProgress({RunPhase::Failed});
            ui_.setStatus("Fehler");
            result_ = kBadFirmwareFile;
            return false;
        }
        return true;
    }

    bool askUser()
    {
        const auto vom = versionText_.find("vom");
        // The number is taken from the text up to the "v" of "vom": "1.2 vom ..." is cut to "1.2
        // v". Without "vom" it counts as 0.0. Equal numbers add a first question and do not end
        // the run by themselves.
        const double handheldNumber = vom == std::string::npos ? 0.0 : leadingNumber(versionText_.substr(0, vom + 1));
        const double fileNumber = leadingNumber(image_.versionText);
        if (handheldNumber == fileNumber) {
            const Answer anyway = box("Die Handregler Software ist aktuell!\r\r   Ein Update ist nicht notwendig!\r\r"
                                      "    Update trotzdem durchführen? ",
                                      "Update", Buttons::YesNo, Icon::Information);
            if (anyway == Answer::No) {
                decline("Software aktuell!");
                return false;
            }
        }
        const Answer load = box(input_.handheld.HandheldTypeName + " :\r\rVersion im Handregler: " + versionText_ +
                                    "\r\rSoll die Version " + image_.versionText + " vom " + image_.dateText +
                                    " geladen werden?",
                                "Update", Buttons::YesNo, Icon::None);
        if (load == Answer::No) {
            decline("");
            return false;
        }
        return true;
    }

    void decline(const std::string& status)
    {
        ui_.setStatus(status);
        loader_.send_pm01(true);
        loader_.waiter().WaitSeconds(1);
        result_ = kDeclined;
        report_.declinedByUser = true;
    }

    bool writeBlocks()
    {
        // lastFailedBlock is the block at which the current page last failed its check, 0 meaning
        // none; pageAttempts counts the failed writes of that page. pagePosition is filled in by
        // WriteFlashBlock().
        int block = 0;
        int lastFailedBlock = 0;
        int pageAttempts = 0;
        int pagePosition = 0;
        stage_.clear();
        // After the first page that differs the rest of the firmware is written without looking.
        UnchangedCheck check{!input_.writeAll, true};
        while (block <= kLastFirmwareBlock) {
            ui_.reportProgress({RunPhase::Firmware, -1, block, kFirmwareBlocks});
            // Whole percent: block 248 gives 24800 / 496 = 50, block 496 gives 100.
            ui_.setStatus(std::to_string(block * 100 / kLastFirmwareBlock) + "%");
            // Window events run between blocks; nothing here waits for one.
            loader_.waiter().WaitSeconds(0);
            const auto place = loader_.failures().at("Block " + std::to_string(block) + ", Seite " +
                                                     flashAddressText(firmwarePageAddress(block)));
            // The last page holds block 496 alone; the rest of it stays as it is.
            if (block == kLastFirmwareBlock) {
                // The page is programmed whole from the buffer, so its present content has to be
                // there before the one block is laid over it. A copy that differs is not a line
                // failure and ends the run through pageGivenUp().
                result_ = CopyPageToBuffer1(loader_, kLastFirmwarePage);
                if (result_ == kPageNotVerified)
                    return pageGivenUp("Puffer 1 weicht nach 5 Kopien von der Seite ab");
                if (result_ != kOk)
                    return loconetFailure(result_);
            }
            result_ = WriteFlashBlock(loader_, PageCopy_, block, image_.blocks[static_cast<std::size_t>(block)],
                                      pagePosition, &check);
            if (result_ == kPageNotVerified) {
                // A page that reads back differently is written again from its first block. With N
                // blocks a page, a failure at block 2N - 1 sets block to N - 1, and the ++block
                // below makes it N. pageAttempts is 1 after the first failure and n after the
                // n-th, and the run gives up once it exceeds the limit. result_ goes back to kOk,
                // or the check below would end the run as a line failure.
                if (lastFailedBlock == 0)
                    pageAttempts = 1;
                if (lastFailedBlock == block && ++pageAttempts > kPageAttemptsBeforeGivingUp)
                    return pageGivenUp("zurückgelesen abweichend, Seite 5-mal geschrieben");
                lastFailedBlock = block;
                block -= kBlocksPerPage;
                result_ = kOk;
            } else if (pagePosition == kBlocksPerPage - 1) {
                lastFailedBlock = 0;
                pageAttempts = 0;
            }
            if (result_ != kOk)
                return loconetFailure(result_);
            stage_ = "1";
            ++block;
        }
        const auto place = loader_.failures().at("Block " + std::to_string(kLastFirmwareBlock) + ", Seite " +
                                                 flashAddressText(kLastFirmwarePage));
        PageToProgram last;
        last.address = kLastFirmwarePage;
        // Block 496 does not fill its page, so the page is programmed here, after the loop. The
        // data comes from PageCopy_[0], which must still hold that block when writeAgain runs.
        last.written = {FlashPiece{kLastFirmwarePage, {PageCopy_[0].begin(), PageCopy_[0].end()}}};
        last.writeAgain = [this] { return loader_.writeBuffer(kFirmwareBaseAddress, PageCopy_[0]); };
        last.readBack = [this](FlashComparison& comparison) {
            // Separates a page that differs from one that could not be read. kPageNotVerified with
            // readsFailed false becomes differing = 1 and kOk, a successful read of a wrong page;
            // with readsFailed true it is passed on as the error and differing is 0.
            bool readsFailed = false;
            const Result read = VerifyFlashPage(loader_, PageCopy_, kLastFirmwarePage, 0, &readsFailed);
            comparison.differing = read == kPageNotVerified && !readsFailed ? 1 : 0;
            return read == kPageNotVerified && !readsFailed ? kOk : read;
        };
        PageProgramEnd end;
        result_ = ProgramPage(loader_, last, check, end);
        stage_ = "2";
        if (result_ != kOk)
            return loconetFailure(result_);
        return true;
    }

    bool pageGivenUp(const char* why)
    {
        box("Flash Block kann nicht beschrieben werden!", "Achtung!", Buttons::Ok, Icon::Critical);
        ui_.reportProgress({RunPhase::Failed});
        ui_.setStatus("Fehler");
        loader_.failures().commandFailed("VerifyFlashPage", why);
        result_ = kFailed;
        return false;
    }

    bool readStoredLocoAddress(int& address)
    {
        stage_ = "3";
        if (const Result read = ReadStoredLocoAddress(loader_, address); read != kOk)
            return loconetFailure(read);
        return true;
    }

    // Waits for the restarted handheld's loco request. False when the user
    // stopped waiting (result unchanged), a stop was requested (kStopped) or
    // only other locos were announced (kFailed).
    bool awaitAnnouncement(int storedLocoAddress)
    {
        // When the user stops waiting, result_ keeps the kOk from writing the blocks;
        // report_.confirmed is then not set, which tells this end from a confirmed update.
        const Result announced = AwaitHandheldAnnouncement(loader_, ui_, input_.DeviceName, storedLocoAddress);
        if (announced == kStopped || announced == kFailed)
            result_ = announced;
        return announced == kOk;
    }

    bool restartAndConfirm()
    {
        int storedLocoAddress = 0;
        if (!readStoredLocoAddress(storedLocoAddress))
            return false;
        box("     Das Update wird jetzt geladen!            \rBitte den Handregler nicht von LocoNet trennen\r"
            "    und das Ende des Vorgangs abwarten! (ca. 60s)",
            "Achtung!", Buttons::Ok, Icon::Critical);
        loader_.restart_handheld();
        const auto place = loader_.failures().at("nach dem Neustart");
        if (!awaitAnnouncement(storedLocoAddress))
            return false;
        stage_ = "4";
        loader_.waiter().WaitSeconds(1);
        if (const Result r = loader_.send_pm01(false); r != kOk)
            return loconetFailure(r);
        stage_ = "5";
        // The version confirms the update: two reads must agree.
        bool disagreed = false;
        const BytesRead info = readUntilTwoAgree([this] { return loader_.QueryDeviceInfo(); }, disagreed);
        if (disagreed)
            loader_.failures().commandFailed("QueryDeviceInfo", "drei Lesungen, keine zwei gleich");
        if (info.result != kOk)
            return loconetFailure(info.result);
        const DeviceInfo device = decodeDeviceInfo(info.bytes);
        const std::string handheldVersion = std::to_string(device.major) + "." + std::to_string(device.minor);
        // Stored before the comparison, so the report names the version read even if it is the
        // wrong one or the next command fails.
        report_.versionAfter = handheldVersion;
        stage_ = "6";
        if (const Result r = loader_.send_pm01(true); r != kOk)
            return loconetFailure(r);
        loader_.waiter().WaitSeconds(1);
        // Compared as text: major 1 and minor 5 match "1.5" and nothing else. A different version
        // yields kWrongVersion, although the blocks were written.
        if (handheldVersion == image_.versionText) {
            box("     Firmware-Update ok!      \r\r Jetzt erhält der Handregler u.U. \r  noch neue Daten, bitte nicht "
                "\r          ausschalten!",
                "Update 40250", Buttons::Ok, Icon::Information);
            ui_.reportProgress({RunPhase::Restart, -1, 1, 1});
            ui_.setStatus("Firmware ok!");
            result_ = kOk;
            report_.confirmed = true;
            return true;
        }
        box("Es wurde die falsche Version nach dem Update gelesen!", "Update 40250", Buttons::Ok, Icon::Critical);
        result_ = kWrongVersion;
        return false;
    }

    BootLoader& loader_;
    UserInterface& ui_;
    const FirmwareTransferInput& input_;
    const std::string& versionText_;
    const std::string& articleText_;
    Result& result_;
    FirmwareTransferReport& report_;
    FirmwareImage image_;
    PageCopyTable PageCopy_{};
    std::string stage_;
};

} // namespace

// Takes a negative k too: -3 % 8 is -3 in C++, and adding 8 gives 5. The last % 8 is for the
// others: k = 3 gives 11, which it brings back to 3.
const char* waitingPicture(int k) { return kWaitingPictures[((k % 8) + 8) % 8]; }

namespace {

std::string locoList(const std::vector<int>& addresses)
{
    std::string text;
    for (const int address : addresses)
        text += (text.empty() ? "Lok " : ", Lok ") + std::to_string(address);
    return text;
}

} // namespace

// address is written only on kOk, so a failed read leaves the caller's value.
Result ReadStoredLocoAddress(BootLoader& loader, int& address)
{
    const auto place = loader.failures().at("Konfiguration " + flashAddressText(kConfigurationRecord));
    // The restart wait waits for this address: two reads must agree.
    bool disagreed = false;
    const BytesRead record = readUntilTwoAgree(
        [&loader] { return loader.readFlash(kConfigurationRecord, kConfigurationRecordBytes); }, disagreed);
    if (disagreed) {
        loader.failures().commandFailed("read_spibuf", "drei Lesungen der Konfiguration, keine zwei gleich");
        loader.showTimeoutBox("read_spibuf");
    }
    if (record.result != kOk)
        return record.result;
    // Bytes 113 and 114 of the record hold the loco address.
    address = record.bytes[kLocoAddressLowPosition] + record.bytes[kLocoAddressHighPosition] * 128;
    return kOk;
}

Result AwaitHandheldAnnouncement(BootLoader& loader, UserInterface& ui, const std::string& deviceName,
                                 int expectedAddress)
{
    // Requests counted up to here are ignored; the list read from this position on holds just
    // those made during the wait.
    const int before = loader.locoRequests();
    // Other throttles select their locos meanwhile: only the handheld's own
    // address ends the wait.
    const auto announced = [&] {
        const auto addresses = loader.locoRequestAddressesFrom(before);
        return std::find(addresses.begin(), addresses.end(), expectedAddress) != addresses.end();
    };
    // Nothing is on its way while the handheld restarts: a stop ends the wait at once.
    const auto announcedOrStopped = [&] { return announced() || loader.stopRequested(); };
    double waitStart = loader.waiter().now();
    int shownPicture = -1;
    while (!announced()) {
        // Sleeps until the announcement, the next picture or the question, whichever comes first.
        const double now = loader.waiter().now();
        // Pictures change where now * 4 passes a half, because k below is rounded: at now = 10.0
        // the next change is (40 + 0.5) / 4 = 10.125, where lround(40.5) = 41 moves k from 0 to 1.
        const double nextPicture = (std::floor(now * 4 + 0.5) + 0.5) / 4;
        const double untilQuestion = waitStart + kRestartAnnounceSeconds - now;
        // The first pass does not wait, so a picture appears at once. Later the time to the
        // question may already be negative and is raised to 0.
        const double limit = shownPicture == -1 ? 0.0 : std::min(nextPicture - now, std::max(untilQuestion, 0.0));
        loader.waiter().waitFor(limit, announcedOrStopped);
        // announced() is asked first, so an announcement that came together with a stop still
        // counts.
        if (!announced() && loader.stopRequested()) {
            loader.failures().commandFailed("Warten auf die Anmeldung des Handreglers", resultText(kStopped));
            return kStopped;
        }
        if (!announced() && loader.waiter().now() - waitStart > kRestartAnnounceSeconds) {
            std::vector<int> others;
            for (const int address : loader.locoRequestAddressesFrom(before)) {
                if (std::find(others.begin(), others.end(), address) == others.end())
                    others.push_back(address);
            }
            // Other addresses end the wait with kFailed and no question; the question is for the
            // case that no loco was announced.
            if (!others.empty()) {
                loader.failures().commandFailed("restart_handheld", "meldete Lok " + locoList(others));
                ui.messageBox(deviceName + " hat die falsche Lok beim Starten angemeldet!\rAngemeldet: " +
                                  locoList(others) + "; erwartet: " + locoList({expectedAddress}),
                              "Update 40250", Buttons::Ok, Icon::Critical);
                return kFailed;
            }
            const Answer waitOn = ui.messageBox(deviceName + " meldet sich nicht zurück!\r     weiter warten?     ",
                                                "Achtung", Buttons::YesNo, Icon::Critical);
            if (waitOn == Answer::No)
                return kDeclined;
            // Starts a new full limit. before stays as it was, so a request that arrived while the
            // box was open still counts.
            waitStart = loader.waiter().now();
        }
        const int k = static_cast<int>(std::lround(loader.waiter().now() * 4)) % 8;
        if (k != shownPicture) {
            ui.reportProgress({RunPhase::Restart, -1, 0, 1});
            ui.setStatus(kWaitingPictures[k]);
            shownPicture = k;
        }
    }
    return kOk;
}

void TransferFirmware(BootLoader& loader, UserInterface& ui, const FirmwareTransferInput& input,
                      const std::string& VersionText, const std::string& ArticleText, Result& result,
                      FirmwareTransferReport* report)
{
    // Stands in for a null report, so Transfer can write through its reference without checking.
    FirmwareTransferReport ignored;
    Transfer(loader, ui, input, VersionText, ArticleText, result, report ? *report : ignored).run();
}

} // namespace korvo
