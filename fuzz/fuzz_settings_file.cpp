// Settings files of any content: three values at most, each without line
// ends or surrounding blanks and within the line bound.
#include "app/settings.h"
#include "text/text_file.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>

namespace {

bool wellFormed(const std::string& value)
{
    if (value.size() > korvo::kMaxTextLineBytes || value.find_first_of("\r\n") != std::string::npos)
        return false;
    return value.empty() || (value.front() != ' ' && value.back() != ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!korvo::fuzz::writeScratch(data, size))
        return 0;
    const korvo::Settings settings = korvo::ReadSettingsFile(korvo::fuzz::scratchFile());
    if (!wellFormed(settings.UpdateFile) || !wellFormed(settings.InterfaceType) || !wellFormed(settings.ComPortNr))
        __builtin_trap();
    const int type = settings.interfaceTypeNumber();
    if (type < 0 || type > 3)
        __builtin_trap();
    return 0;
}
