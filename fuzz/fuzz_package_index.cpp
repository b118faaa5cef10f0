// Index text of any content: the parser must neither crash nor hang, must
// give the same result however the text is cut into read chunks, and must
// keep its limits.
#include "text/number_text.h"
#include "text/text_file.h"
#include "package/package_index.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> allValues(const korvo::PackageIndex& p)
{
    std::vector<std::string> values = {p.ZentraleFile, p.FunkFile, p.WeichensymboleFile, p.WeichenzuordnungFile,
                                       p.WeichenlisteFile};
    for (int language = 0; language < korvo::kLanguageCount; ++language)
        values.push_back(p.languageFile(language));
    values.insert(values.end(), p.ZeichenFiles.begin(), p.ZeichenFiles.end());
    return values;
}

bool sameVersion(const std::optional<double>& a, const std::optional<double>& b)
{
    // NaN cannot come out of the number reader; a plain comparison is exact.
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 97;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const korvo::ParsedPackageIndex whole = korvo::parsePackageIndexText(text);
    std::istringstream in{std::string(text)};
    const korvo::ParsedPackageIndex streamed = korvo::readPackageIndex(in, chunk);

    const auto values = allValues(whole.package);
    if (values != allValues(streamed.package))
        __builtin_trap();
    if (!sameVersion(whole.funkVersion, streamed.funkVersion) ||
        !sameVersion(whole.zentraleVersion, streamed.zentraleVersion))
        __builtin_trap();
    if (whole.package.ZeichenCount() > korvo::kMaxZeichenFiles)
        __builtin_trap();
    // A value is part of one line, and no kept line is longer than the bound.
    for (const auto& value : values) {
        if (value.size() > korvo::kMaxTextLineBytes)
            __builtin_trap();
    }
    // The labels are built from the versions.
    if (whole.funkVersion)
        (void)korvo::numberText(*whole.funkVersion, ',');
    (void)korvo::packageFolderOf(std::string(text));
    return 0;
}
