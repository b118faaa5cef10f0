#include "flashing/firmware_transfer.h"

#include "app/context.h"
#include "app/number_text.h"
#include "flashing/device_info.h"
#include "flashing/flash_block.h"
#include "flashing/wait.h"
#include "loconet/flash_buffer_commands.h"
#include "loconet/handheld_requests.h"
#include "package/firmware_file.h"

#include <cmath>

namespace korvo {

namespace {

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

class Transfer {
public:
    Transfer(Context& ctx, const std::string& versionText, const std::string& articleText, int& result,
             FirmwareTransferReport& report)
        : ctx_(ctx), versionText_(versionText), articleText_(articleText), result_(result), report_(report)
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
        return ctx_.ui.messageBox(prompt, title, buttons, icon);
    }

    bool loconetFailure(int commandResult)
    {
        box("Fehler bei einer Ausgabe auf LocoNet: " + stage_, "Fehler", Buttons::Ok, Icon::Critical);
        ctx_.ui.setStatus("Fehler");
        result_ = commandResult;
        return false;
    }

    bool chooseFile()
    {
        const int type = ctx_.handheld.HandheldType;
        const std::string path = type == 1 ? ctx_.package.FunkFile : type == 2 ? ctx_.package.ZentraleFile : "";
        if (ctx_.edition.code == "ZRB" && type == 2) {
            box("Fehler: Update nicht möglich!\r falsche Handregler-Version  ", "Aero Vento Update", Buttons::Ok,
                Icon::Critical);
            result_ = kResultDeclined;
            return false;
        }
        if (path.empty()) {
            ctx_.ui.setStatus("Fehler im Updatefile!");
            report_.notChanged = type == 0 ? FirmwareNotChanged::NotRecognised : FirmwareNotChanged::NoFileForHandheld;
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
        if (fileError == FirmwareFileError::None && !hasFirmwareHeaderLine(path))
            fileError = FirmwareFileError::BadRecordOrder;
        switch (fileError) {
        case FirmwareFileError::None:
            break;
        case FirmwareFileError::CannotOpen:
            box("Updatefile nicht vorhanden!", "Achtung!", Buttons::Ok, Icon::Critical);
            ctx_.ui.setStatus("Fehler");
            result_ = kResultBadFirmwareFile;
            return false;
        default:
            box("Das Update-File ist nicht in Ordnung\n\r oder passt nicht zum Gerät!", "Fehler", Buttons::Ok,
                Icon::Critical);
            ctx_.ui.setStatus("Fehler");
            result_ = kResultBadFirmwareFile;
            return false;
        }
        return true;
    }

    bool askUser()
    {
        const auto vom = versionText_.find("vom");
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
        const Answer load = box(ctx_.handheld.HandheldTypeName + " :\r\rVersion im Handregler: " + versionText_ +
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
        ctx_.ui.setStatus(status);
        send_pm01(ctx_, true);
        WaitSeconds(ctx_, 1);
        result_ = kResultDeclined;
        report_.declinedByUser = true;
    }

    bool writeBlocks()
    {
        int block = 0;
        int lastFailedBlock = 0;
        int pageAttempts = 0;
        int pagePosition = 0;
        stage_.clear();
        while (block <= kLastFirmwareBlock) {
            ctx_.ui.setStatus(std::to_string(block * 100 / kLastFirmwareBlock) + "%");
            ctx_.pump.runPending();
            result_ = WriteFlashBlock(ctx_, block, image_.blocks[static_cast<std::size_t>(block)], pagePosition);
            if (result_ == kPageVerifyFailed) {
                if (lastFailedBlock == 0)
                    pageAttempts = 1;
                if (lastFailedBlock == block && ++pageAttempts > kPageAttemptsBeforeGivingUp) {
                    box("Flash Block kann nicht beschrieben werden!", "Achtung!", Buttons::Ok, Icon::Critical);
                    ctx_.ui.setStatus("Fehler");
                    result_ = 1;
                    return false;
                }
                lastFailedBlock = block;
                block -= kBlocksPerPage;
                result_ = 0;
            } else if (pagePosition == kBlocksPerPage - 1) {
                lastFailedBlock = 0;
                pageAttempts = 0;
            }
            if (result_ != 0)
                return loconetFailure(result_);
            stage_ = "1";
            ++block;
        }
        write_buf1_to_flash(ctx_, kLastFirmwarePage);
        result_ = VerifyFlashPage(ctx_, kLastFirmwarePage, pagePosition);
        stage_ = "2";
        if (result_ != 0)
            return loconetFailure(result_);
        return true;
    }

    bool readStoredLocoAddress(int& address)
    {
        stage_ = "3";
        if (const int r = read_flash_to_spibuf(ctx_, kConfigurationRecord, kConfigurationRecordBytes); r != 0)
            return loconetFailure(r);
        for (int offset = 0; offset <= 120; offset += 20) {
            if (const int r = read_spibuf(ctx_, offset); r != 0)
                return loconetFailure(r);
        }
        // The read places configuration byte 0 at buffer offset 8: bytes 113
        // and 114 (the loco address) stand in entries 121 and 122.
        address = ctx_.DevData()[121] + ctx_.DevData()[122] * 128;
        return true;
    }

    // Waits for the restarted handheld's loco request. False when the user
    // stopped waiting.
    bool awaitAnnouncement()
    {
        auto& reply = ctx_.reply();
        reply.LocoRequestAddress = -1;
        double waitStart = ctx_.clock.seconds();
        int shownPicture = -1;
        while (reply.LocoRequestAddress == -1) {
            ctx_.pump.runPending();
            if (ctx_.clock.seconds() - waitStart > kRestartAnnounceSeconds) {
                const Answer waitOn = box(ctx_.edition.DeviceName + " meldet sich nicht zurück!\r     weiter warten?     ",
                                          "Achtung", Buttons::YesNo, Icon::Critical);
                if (waitOn == Answer::No)
                    return false;
                waitStart = ctx_.clock.seconds();
            }
            const int k = static_cast<int>(std::lround(ctx_.clock.seconds() * 4)) % 8;
            if (k != shownPicture) {
                ctx_.ui.setStatus(kWaitingPictures[k]);
                shownPicture = k;
            }
        }
        return true;
    }

    bool restartAndConfirm()
    {
        int storedLocoAddress = 0;
        if (!readStoredLocoAddress(storedLocoAddress))
            return false;
        box("     Das Update wird jetzt geladen!            \rBitte den Handregler nicht von LocoNet trennen\r"
            "    und das Ende des Vorgangs abwarten! (ca. 60s)",
            "Achtung!", Buttons::Ok, Icon::Critical);
        restart_handheld(ctx_);
        if (!awaitAnnouncement())
            return false;
        if (ctx_.reply().LocoRequestAddress != storedLocoAddress) {
            box(ctx_.edition.DeviceName + " hat die falsche Lok beim Starten angemeldet!", "Update 40250",
                Buttons::Ok, Icon::Critical);
            result_ = 1;
            return false;
        }
        stage_ = "4";
        WaitSeconds(ctx_, 1);
        if (const int r = send_pm01(ctx_, false); r != 0)
            return loconetFailure(r);
        stage_ = "5";
        if (const int r = QueryDeviceInfo(ctx_); r != 0)
            return loconetFailure(r);
        const std::string handheldVersion =
            std::to_string(ctx_.DevData()[0]) + "." + std::to_string(ctx_.DevData()[1]);
        stage_ = "6";
        if (const int r = send_pm01(ctx_, true); r != 0)
            return loconetFailure(r);
        WaitSeconds(ctx_, 1);
        if (handheldVersion == image_.versionText) {
            box("     Firmware-Update ok!      \r\r Jetzt erhält der Handregler u.U. \r  noch neue Daten, bitte nicht "
                "\r          ausschalten!",
                "Update 40250", Buttons::Ok, Icon::Information);
            ctx_.ui.setStatus("Firmware ok!");
            result_ = 0;
            report_.confirmed = true;
            return true;
        }
        box("Es wurde die falsche Version nach dem Update gelesen!", "Update 40250", Buttons::Ok, Icon::Critical);
        result_ = kResultWrongVersion;
        return false;
    }

    Context& ctx_;
    const std::string& versionText_;
    const std::string& articleText_;
    int& result_;
    FirmwareTransferReport& report_;
    FirmwareImage image_;
    std::string stage_;
};

} // namespace

const char* waitingPicture(int k) { return kWaitingPictures[((k % 8) + 8) % 8]; }

void TransferFirmware(Context& ctx, const std::string& VersionText, const std::string& ArticleText, int& result,
                      FirmwareTransferReport* report)
{
    FirmwareTransferReport ignored;
    Transfer(ctx, VersionText, ArticleText, result, report ? *report : ignored).run();
}

} // namespace korvo
