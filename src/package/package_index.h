#pragma once

#include <string>
#include <vector>

namespace korvo {

class Context;

constexpr int kLanguageCount = 11;
constexpr int kMaxZeichenFiles = 100;

// The package last loaded from an index file (".KUP"). Replaced as a whole by
// every LoadPackageIndex.
struct PackageIndex {
    std::string PackageFolder;   // index path up to and including its last "\" or "/"
    std::string ZentraleFile;    // firmware of the starter-set handheld (full path after a load)
    std::string FunkFile;        // firmware of the radio or LocoNet handheld (full path after a load)
    std::string DeutschFile, EnglischFile, FranzoesischFile, ItalienischFile, NlFile, SpanischFile,
        SchwedischFile, DaenischFile, CatalanFile, TschechischFile, PolnischFile;
    std::string WeichensymboleFile, WeichenzuordnungFile, WeichenlisteFile;
    std::vector<std::string> ZeichenFiles; // at most 100; ZeichenCount is their number

    int ZeichenCount() const { return static_cast<int>(ZeichenFiles.size()); }
    // Language file by language number 0 (Deutsch) .. 10 (Polnisch).
    const std::string& languageFile(int language) const;
    std::string& languageFile(int language);
};

// Reads the package index at `path` into ctx.package, checks the firmware
// files against the versions it announces and shows them in the main window.
void LoadPackageIndex(Context& ctx, const std::string& path);

} // namespace korvo
