#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvo {

class UserInterface;

constexpr int kLanguageCount = 11;
constexpr int kMaxZeichenFiles = 100;
// An index is a short text; a file chosen as index is read up to this bound.
constexpr std::size_t kMaxIndexFileBytes = 1024 * 1024;

// Why a package must not be used for a run: the file at fault and what is
// wrong with it, in German for the user's box.
struct PackageProblem {
    std::string file;
    std::string what; // "Falsche Version! ..."
};

// The package last loaded from an index file (".KUP"). Replaced as a whole by
// every LoadPackageIndex.
struct PackageIndex {
    std::string PackageFolder; // index path up to and including its last "\" or "/"
    std::string ZentraleFile;  // firmware of the starter-set handheld (full path after a load)
    std::string FunkFile;      // firmware of the radio or LocoNet handheld (full path after a load)
    std::string DeutschFile, EnglischFile, FranzoesischFile, ItalienischFile, NlFile, SpanischFile, SchwedischFile,
        DaenischFile, CatalanFile, TschechischFile, PolnischFile;
    std::string WeichensymboleFile, WeichenzuordnungFile, WeichenlisteFile;
    std::vector<std::string> ZeichenFiles; // at most 100; ZeichenCount is their number

    // Set by the load when the index cannot be used (missing, unreadable, a
    // firmware of another version than announced); no run starts from it.
    std::optional<PackageProblem> problem;

    int ZeichenCount() const { return static_cast<int>(ZeichenFiles.size()); }
    // True when the index names no firmware and no data file.
    bool namesNoFile() const;
    // Language file by language number 0 (Deutsch) .. 10 (Polnisch).
    const std::string& languageFile(int language) const;
    std::string& languageFile(int language);
};

// What an index file says: the file names as written (UTF-8) and the two
// firmware versions it announces (absent when the key is missing).
struct ParsedPackageIndex {
    PackageIndex package; // PackageFolder is left empty
    std::optional<double> zentraleVersion;
    std::optional<double> funkVersion;
};

// Parses index lines, decoded to UTF-8 (see decodeText). Every key is
// searched in every line, ignoring case and anywhere in the line; its value is
// the rest of the line after the key's first occurrence, kept as written. A later line replaces an earlier value;
// "ZEICHEN=" adds one entry per line, up to kMaxZeichenFiles.
class PackageIndexParser {
public:
    // One UTF-8 line without its line end.
    void addLine(std::string_view line);
    const ParsedPackageIndex& result() const { return parsed_; }

private:
    ParsedPackageIndex parsed_;
};

// Parses the bytes of an index file: Windows-1252, UTF-8 or UTF-16 (see
// decodeText); lines end with CR LF, CR or LF. A line longer than
// kMaxTextLineBytes is malformed and ignored, and so is what stands at the
// bound of a file that was `cut` there.
ParsedPackageIndex parsePackageIndexText(std::string_view bytes, bool cut = false);
// Parses an index from a stream, reading `chunkBytes` at a time and at most
// kMaxIndexFileBytes; the result does not depend on the chunk size.
ParsedPackageIndex readPackageIndex(std::istream& in, std::size_t chunkBytes = 16 * 1024);

// The index path up to and including its last "\" or "/"; empty when it has none.
std::string packageFolderOf(const std::string& indexPath);

// The problem of an index that is missing or cannot be read.
PackageProblem unreadableIndexProblem(const std::string& indexPath);

// Reads the package index at `path` into `package`, checks the firmware
// files against the versions it announces and shows them in the main window
// with `decimalSeparator`. PackageFolder is made absolute, so that no name
// of the package depends on the working folder later. After "Falsche
// Version!" both firmware names are empty and `problem` names the firmware
// file. An index that cannot be read (also one that is no ordinary file)
// loads an empty package without a message; `problem` names the index.
// Both are told when a run is asked for (JudgePackage).
void LoadPackageIndex(PackageIndex& package, UserInterface& ui, char decimalSeparator, const std::string& path);

} // namespace korvo
