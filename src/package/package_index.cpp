#include "package/package_index.h"

#include "text/number_text.h"
#include "text/windows1252.h"

#include <array>
#include <istream>
#include <stdexcept>

namespace korvo {

namespace {

using FileMember = std::string PackageIndex::*;

constexpr std::array<FileMember, kLanguageCount> kLanguageMembers = {
    &PackageIndex::DeutschFile,     &PackageIndex::EnglischFile, &PackageIndex::FranzoesischFile,
    &PackageIndex::ItalienischFile, &PackageIndex::NlFile,       &PackageIndex::SpanischFile,
    &PackageIndex::SchwedischFile,  &PackageIndex::DaenischFile, &PackageIndex::CatalanFile,
    &PackageIndex::TschechischFile, &PackageIndex::PolnischFile};

enum class KeyKind { File, ZentraleVersion, FunkVersion, Zeichen };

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

// Keys are ASCII, and no Windows-1252 letter outside ASCII has an ASCII
// capital, so upper-casing ASCII alone finds them at the same positions.
std::string asciiUpper(std::string_view text)
{
    std::string upper(text);
    for (auto& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Splits bytes into lines at CR LF, CR or LF, also across chunk borders, and
// hands each to the parser. Bytes beyond kMaxIndexLineBytes are dropped.
class LineSplitter {
public:
    explicit LineSplitter(PackageIndexParser& parser) : parser_(parser) {}

    void feed(std::string_view chunk)
    {
        for (const char c : chunk) {
            if (afterCarriageReturn_) {
                afterCarriageReturn_ = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r' || c == '\n') {
                endLine();
                afterCarriageReturn_ = c == '\r';
            } else if (line_.size() < kMaxIndexLineBytes) {
                line_ += c;
            }
        }
    }

    void finish()
    {
        if (!line_.empty())
            endLine();
    }

private:
    void endLine()
    {
        parser_.addLine(line_);
        line_.clear();
    }

    PackageIndexParser& parser_;
    std::string line_;
    bool afterCarriageReturn_ = false;
};

} // namespace

const std::string& PackageIndex::languageFile(int language) const
{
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

void PackageIndexParser::addLine(std::string_view line)
{
    const std::string upper = asciiUpper(line);
    for (const Key& key : kKeys) {
        const auto position = upper.find(key.text);
        if (position == std::string::npos)
            continue;
        const std::string value(line.substr(position + key.text.size()));
        switch (key.kind) {
        case KeyKind::File:
            parsed_.package.*key.member = fromWindows1252(value);
            break;
        case KeyKind::ZentraleVersion:
            parsed_.zentraleVersion = leadingNumber(value);
            break;
        case KeyKind::FunkVersion:
            parsed_.funkVersion = leadingNumber(value);
            break;
        case KeyKind::Zeichen:
            if (parsed_.package.ZeichenCount() < kMaxZeichenFiles)
                parsed_.package.ZeichenFiles.push_back(fromWindows1252(value));
            break;
        }
    }
}

ParsedPackageIndex parsePackageIndexText(std::string_view text)
{
    PackageIndexParser parser;
    LineSplitter splitter(parser);
    splitter.feed(text);
    splitter.finish();
    return parser.result();
}

ParsedPackageIndex readPackageIndex(std::istream& in, std::size_t chunkBytes)
{
    PackageIndexParser parser;
    LineSplitter splitter(parser);
    std::string chunk(chunkBytes == 0 ? 1 : chunkBytes, '\0');
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = in.gcount();
        if (got <= 0)
            break;
        splitter.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    splitter.finish();
    return parser.result();
}

std::string packageFolderOf(const std::string& indexPath)
{
    const auto last = indexPath.find_last_of("\\/");
    return last == std::string::npos ? std::string() : indexPath.substr(0, last + 1);
}

} // namespace korvo
