/*
 * Turns the text of a package index into a ParsedPackageIndex and answers simple questions about
 * the result. Bytes come either from a stream through readPackageIndex or straight from the
 * caller; both ways meet in parsePackageIndexText, which splits them into lines and feeds these to
 * one PackageIndexParser. The parser matches each line against a single key table, whose member
 * pointers say which field of the package a value goes to. File names stay as written here;
 * LoadPackageIndex later checks the firmware names and puts full paths in their place.
 */
#include "package/package_index.h"

#include "text/number_text.h"
#include "text/text_file.h"
#include "text/windows1252.h"

#include <algorithm>
#include <array>
#include <istream>
#include <stdexcept>

namespace korvo {

namespace {

using FileMember = std::string PackageIndex::*;

// Indexed by language number, so the order is part of the interface: 0 is Deutsch, 10 is Polnisch.
// A missing entry would still compile and leave a null member pointer at the end.
constexpr std::array<FileMember, kLanguageCount> kLanguageMembers = {
    &PackageIndex::DeutschFile,     &PackageIndex::EnglischFile, &PackageIndex::FranzoesischFile,
    &PackageIndex::ItalienischFile, &PackageIndex::NlFile,       &PackageIndex::SpanischFile,
    &PackageIndex::SchwedischFile,  &PackageIndex::DaenischFile, &PackageIndex::CatalanFile,
    &PackageIndex::TschechischFile, &PackageIndex::PolnischFile};

enum class KeyKind { File, ZentraleVersion, FunkVersion, Zeichen };

// `member` is followed for KeyKind::File alone; the other kinds carry nullptr and need their own
// case in addLine.
struct Key {
    std::string_view text; // upper case
    KeyKind kind;
    FileMember member;
};

// "ZENTRALE=" cannot match inside "ZENTRALEVERSION=" (nor "FUNK=" inside
// "FUNKVERSION="), so the keys are independent of each other.
constexpr std::array<Key, 19> kKeys = {{
    {"ZENTRALE=", KeyKind::File, &PackageIndex::ZentraleFile},
    {"FUNK=", KeyKind::File, &PackageIndex::FunkFile},
    {"ZENTRALEVERSION=", KeyKind::ZentraleVersion, nullptr},
    {"FUNKVERSION=", KeyKind::FunkVersion, nullptr},
    {"DEUTSCH=", KeyKind::File, &PackageIndex::DeutschFile},
    {"ENGLISCH=", KeyKind::File, &PackageIndex::EnglischFile},
    {"FRANZOESISCH=", KeyKind::File, &PackageIndex::FranzoesischFile},
    {"ITALIENISCH=", KeyKind::File, &PackageIndex::ItalienischFile},
    {"NL=", KeyKind::File, &PackageIndex::NlFile},
    {"SPANISCH=", KeyKind::File, &PackageIndex::SpanischFile},
    {"SCHWEDISCH=", KeyKind::File, &PackageIndex::SchwedischFile},
    {"DAENISCH=", KeyKind::File, &PackageIndex::DaenischFile},
    {"CATALAN=", KeyKind::File, &PackageIndex::CatalanFile},
    {"TSCHECHISCH=", KeyKind::File, &PackageIndex::TschechischFile},
    {"POLNISCH=", KeyKind::File, &PackageIndex::PolnischFile},
    {"WEICHENSYMBOLE=", KeyKind::File, &PackageIndex::WeichensymboleFile},
    {"WEICHENZUORDNUNG=", KeyKind::File, &PackageIndex::WeichenzuordnungFile},
    {"WEICHENLISTE=", KeyKind::File, &PackageIndex::WeichenlisteFile},
    {"ZEICHEN=", KeyKind::Zeichen, nullptr},
}};

// Keys are ASCII, and no letter outside ASCII has an ASCII capital, so
// upper-casing ASCII alone finds them at the same positions (UTF-8 keeps
// every byte of a non-ASCII character outside ASCII).
std::string asciiUpper(std::string_view text)
{
    std::string upper(text);
    for (auto& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

} // namespace

const std::string& PackageIndex::languageFile(int language) const
{
    // Tested before the cast, since a negative number would turn into a huge index.
    if (language < 0 || language >= kLanguageCount)
        throw std::out_of_range("language number");
    return this->*kLanguageMembers[static_cast<std::size_t>(language)];
}

std::string& PackageIndex::languageFile(int language)
{
    if (language < 0 || language >= kLanguageCount)
        throw std::out_of_range("language number");
    return this->*kLanguageMembers[static_cast<std::size_t>(language)];
}

// Looks at file names only; PackageFolder and `problem` have no influence.
bool PackageIndex::namesNoFile() const
{
    if (!ZentraleFile.empty() || !FunkFile.empty() || !ZeichenFiles.empty() || !WeichensymboleFile.empty() ||
        !WeichenzuordnungFile.empty() || !WeichenlisteFile.empty())
        return false;
    for (int language = 0; language < kLanguageCount; ++language) {
        if (!languageFile(language).empty())
            return false;
    }
    return true;
}

PackageProblem unreadableIndexProblem(const std::string& indexPath)
{
    return {indexPath, "Das Updatefile fehlt oder kann nicht gelesen werden!"};
}

void PackageIndexParser::addLine(std::string_view line)
{
    // The copy has the same length as the line, so a position found in it is valid in the
    // original, from which the value is cut with its case intact.
    const std::string upper = asciiUpper(line);
    for (const Key& key : kKeys) {
        const auto position = upper.find(key.text);
        // The search goes on after a hit too, so one line can serve several keys: "FUNK=a.bin
        // NL=b" sets FunkFile to "a.bin NL=b" and NlFile to "b".
        if (position == std::string::npos)
            continue;
        const std::string value(line.substr(position + key.text.size()));
        switch (key.kind) {
        case KeyKind::File:
            parsed_.package.*key.member = value;
            break;
        case KeyKind::ZentraleVersion:
            parsed_.zentraleVersion = leadingNumber(value);
            break;
        case KeyKind::FunkVersion:
            parsed_.funkVersion = leadingNumber(value);
            break;
        case KeyKind::Zeichen:
            // The first 100 entries stay; further ones are dropped silently.
            if (parsed_.package.ZeichenCount() < kMaxZeichenFiles)
                parsed_.package.ZeichenFiles.push_back(value);
            break;
        }
    }
}

ParsedPackageIndex parsePackageIndexText(std::string_view bytes, bool cut)
{
    PackageIndexParser parser;
    for (const auto& line : textFileLines(bytes, cut)) {
        if (!line.tooLong)
            parser.addLine(line.text);
    }
    return parser.result();
}

ParsedPackageIndex readPackageIndex(std::istream& in, std::size_t chunkBytes)
{
    std::string bytes;
    // A chunk size of 0 becomes 1, because a read of no bytes would end the loop at once with an
    // empty index.
    std::string chunk(chunkBytes == 0 ? 1 : chunkBytes, '\0');
    // One byte beyond the bound tells a file that is longer.
    while (in && bytes.size() <= kMaxIndexFileBytes) {
        // The loop condition keeps this subtraction at 1 or more. With 16384-byte chunks, 64 full
        // reads reach 1048576 bytes and the next one asks for a single byte.
        const std::size_t want = std::min(chunk.size(), kMaxIndexFileBytes + 1 - bytes.size());
        in.read(chunk.data(), static_cast<std::streamsize>(want));
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // count; they are appended before the loop condition sees that state.
        const auto got = in.gcount();
        if (got <= 0)
            break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    const bool cut = bytes.size() > kMaxIndexFileBytes;
    if (cut)
        bytes.resize(kMaxIndexFileBytes);
    return parsePackageIndexText(bytes, cut);
}

std::string packageFolderOf(const std::string& indexPath)
{
    // For "C:\Pkg\a.kup" the last separator is at 6, so the first 7 characters, "C:\Pkg\", are
    // returned.
    const auto last = indexPath.find_last_of("\\/");
    return last == std::string::npos ? std::string() : indexPath.substr(0, last + 1);
}

} // namespace korvo
