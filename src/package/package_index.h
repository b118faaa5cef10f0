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
// Index lines are short; bytes of a line beyond this are skipped so that a
// binary file chosen as index cannot take all memory.
constexpr std::size_t kMaxIndexLineBytes = 64 * 1024;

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

    int ZeichenCount() const { return static_cast<int>(ZeichenFiles.size()); }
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

// Parses index lines. The index is Windows-1252 text; values are converted to
// UTF-8. Every key is searched in every line, ignoring case and anywhere in
// the line; its value is the rest of the line after the key's first
// occurrence, kept as written. A later line replaces an earlier value;
// "ZEICHEN=" adds one entry per line, up to kMaxZeichenFiles.
class PackageIndexParser {
public:
    // One line without its line end.
    void addLine(std::string_view line);
    const ParsedPackageIndex& result() const { return parsed_; }

private:
    ParsedPackageIndex parsed_;
};

// Parses index text held in memory. Lines end with CR LF, CR or LF.
ParsedPackageIndex parsePackageIndexText(std::string_view text);
// Parses an index from a stream, reading `chunkBytes` at a time; the result
// does not depend on the chunk size.
ParsedPackageIndex readPackageIndex(std::istream& in, std::size_t chunkBytes = 16 * 1024);

// The index path up to and including its last "\" or "/"; empty when it has none.
std::string packageFolderOf(const std::string& indexPath);

// Reads the package index at `path` into `package`, checks the firmware
// files against the versions it announces and shows them in the main window
// with `decimalSeparator`. An index that cannot be read loads an empty
// package without a message.
void LoadPackageIndex(PackageIndex& package, UserInterface& ui, char decimalSeparator, const std::string& path);

} // namespace korvo
