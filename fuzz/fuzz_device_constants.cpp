// Device-constants files of any content: every value is either its default or
// a well-formed one (four hex digits; 7-bit key bytes).
#include "app/device_constants.h"
#include "scratch_file.h"

#include <cctype>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!korvo::fuzz::writeScratch(data, size))
        return 0;
    const korvo::DeviceConstants constants = korvo::ReadDeviceConstants(korvo::fuzz::scratchFile());
    if (constants.LnModeConfirm.size() != 4)
        __builtin_trap();
    for (const char c : constants.LnModeConfirm) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            __builtin_trap();
    }
    for (const auto byte : constants.StationEntryKey) {
        if (byte > 0x7F)
            __builtin_trap();
    }
    for (const auto byte : constants.RestartConfirmation) {
        if (byte > 0x7F)
            __builtin_trap();
    }
    return 0;
}
