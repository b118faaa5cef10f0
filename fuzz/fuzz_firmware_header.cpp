// Firmware files of any content: the header check and the whole-file check
// must neither crash nor read past the data, must agree whether they work on
// memory or on a file, and ReadFirmwareHeader must show exactly one box on failure.
#include "package/firmware_file.h"
#include "platform/user_interface.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Takes each input through the header parser and the image parser in memory, then through the two
// readers that load the same bytes from the scratch file, and traps on the first disagreement. The
// in-memory results come first because they are the reference for the file calls. The user
// interface here only records boxes, so that their number and text can be checked.
class CountingUi : public korvo::UserInterface {
public:
    korvo::Answer messageBox(const std::string& prompt, const std::string&, korvo::Buttons, korvo::Icon) override
    {
        ++boxes;
        lastPrompt = prompt;
        return korvo::Answer::Ok;
    }
    void setStatus(const std::string&) override {}
    void setFunkVersion(const std::string&) override {}
    void setZentraleVersion(const std::string&) override {}
    void setPortLabel(const std::string&) override {}

    int boxes = 0;
    std::string lastPrompt;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string version;
    std::string date;
    const auto header = korvo::parseFirmwareHeader(data, size, version, date);
    if (header == korvo::FirmwareHeaderCheck::Ok) {
        // The size test must stay first: short-circuiting then keeps data[41] to data[45] from
        // being read when the input is shorter than a header.
        if (size < korvo::kFirmwareHeaderBytes || version != korvo::firmwareVersionText(data[41], data[42]) ||
            date != korvo::firmwareDateText(data[43], data[44], data[45]))
            __builtin_trap();
    } else if (!version.empty() || !date.empty()) {
        __builtin_trap();
    }

    korvo::FirmwareImage image;
    const auto whole = korvo::parseFirmwareImage(data, size, image);
    // Traps both ways: on success without the full block count, and on an error that still leaves
    // a full set.
    if ((whole == korvo::FirmwareFileError::None) != (image.blocks.size() == korvo::kFirmwareBlockCount))
        __builtin_trap();
    if (whole == korvo::FirmwareFileError::None && size < korvo::kFirmwareFileBytes)
        __builtin_trap();

    // A scratch file that cannot be written says nothing about the parsers, so the input is
    // dropped.
    if (!korvo::fuzz::writeScratch(data, size))
        return 0;
    CountingUi ui;
    const int failed = korvo::ReadFirmwareHeader(ui, korvo::fuzz::scratchFile(), version, date);
    const bool headerOk = header == korvo::FirmwareHeaderCheck::Ok;
    if (failed != (headerOk ? 0 : 1) || ui.boxes != (headerOk ? 0 : 1))
        __builtin_trap();
    if (!headerOk && ui.lastPrompt != "Falsches Fileformat!")
        __builtin_trap();

    // Compared after a failed parse too, so both routes must leave the same blocks and version
    // text behind.
    korvo::FirmwareImage fromFile;
    if (korvo::ReadFirmwareImage(korvo::fuzz::scratchFile(), fromFile) != whole || fromFile.blocks != image.blocks ||
        fromFile.versionText != image.versionText)
        __builtin_trap();
    return 0;
}
