/*
 * Maps names from a package index to paths on disk and decides whether they stay in the package
 * folder. packageFile turns away absolute names before any lookup, lets resolvePackagePath find
 * the spelling used on disk, and then has existingEntryInside judge the resulting path with links
 * followed. Case is ignored by decoding both names into code points and folding each one, so the
 * comparison does not depend on the system's locale.
 */
#include "package/package_path.h"

#include "text/utf8_path.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace korvo {

namespace fs = std::filesystem;

namespace {

// Malformed UTF-8 bytes are kept apart from every real character.
constexpr char32_t kMalformedBase = 0x110000;

// Next code point of `text` at `i`; moves `i` past it.
char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t cp = lead;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else if (lead >= 0x80) {
        // A stray continuation byte or an impossible lead byte uses up one byte only, so decoding
        // resumes at the next one. Byte 0x80 becomes 0x110080, which foldCase leaves unchanged.
        ++i;
        return kMalformedBase + lead;
    }
    // A sequence cut off by the end of the text must be caught before its continuation bytes are
    // read.
    if (i + length > text.size()) {
        ++i;
        return kMalformedBase + lead;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return kMalformedBase + lead;
        }
        // Each continuation byte adds six bits: for "Ü", bytes C3 9C, 3 shifted by six plus 0x1C
        // gives 0xDC, which foldCase then turns into 0xFC.
        cp = (cp << 6) | (c & 0x3F);
    }
    i += length;
    return cp;
}

char32_t foldCase(char32_t cp)
{
    if (cp >= 'A' && cp <= 'Z')
        return cp + 0x20;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 0x20;
    if (cp == 0x178) // Ÿ
        return 0xFF;
    // Latin Extended-A pairs capital/small letters; the parity of the capital
    // changes at U+0139 and again at U+014A and U+0179.
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177))
        return cp | 1;
    // Capitals are odd in these ranges: U+0141 becomes U+0142, and U+0142 stays.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
        return (cp & 1) ? cp + 1 : cp;
    return cp;
}

// Empty components are dropped, so "a\\b/" yields "a" and "b", and doubled or trailing separators
// do no harm.
std::vector<std::string> splitComponents(const std::string& name)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char c : name) {
        if (c == '\\' || c == '/') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

bool entryExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// The entry of `base` whose name equals `component` ignoring case.
std::optional<std::string> findIgnoringCase(const fs::path& base, const std::string& component)
{
    std::error_code error;
    fs::directory_iterator it(base, error);
    // A base that cannot be opened, for example because it is a file, counts as having no match.
    if (error)
        return std::nullopt;
    std::optional<std::string> best;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const std::string entry = utf8FromPath(it->path().filename());
        // Directory order is unspecified, so the smallest name is kept to give the same answer on
        // every run.
        if (sameNameIgnoringCase(entry, component) && (!best || entry < *best))
            best = entry;
    }
    return best;
}

std::optional<std::string> findComponent(const fs::path& base, const std::string& component)
{
    // Both pass through unresolved; whether the finished path leaves the folder is decided later
    // in packageFile.
    if (component == "." || component == "..")
        return component;
    if (entryExists(base / pathFromUtf8(component)))
        return component;
    return findIgnoringCase(base, component);
}

bool isAbsoluteName(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return true;
    const auto letter = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    // Two characters suffice, so "C:x.bin" without a separator counts as absolute too.
    return name.size() >= 2 && name[1] == ':' && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'));
}

// True when the existing entry `path` lies inside `folder` after following
// every link; true as well when it does not exist (it is missing then).
bool existingEntryInside(const std::string& folder, const std::string& path)
{
    std::error_code error;
    if (!fs::exists(pathFromUtf8(path), error))
        return true;
    const fs::path base = fs::canonical(folder.empty() ? fs::path(".") : pathFromUtf8(folder), error);
    if (error)
        return false;
    const fs::path target = fs::canonical(pathFromUtf8(path), error);
    if (error)
        return false;
    const fs::path relative = target.lexically_relative(base);
    // For base /pkg, the target /pkg/a gives "a" and is inside, while /other/a gives "../other/a"
    // and is outside. The folder itself gives "." and is refused, as it is no file of the package.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

} // namespace

PackageFile packageFile(const std::string& folder, const std::string& name)
{
    if (isAbsoluteName(name)) {
        const bool needsSeparator = !folder.empty() && folder.back() != '/' && folder.back() != '\\';
        // The joined path only shows where the name pointed; inside is false, so it must not be
        // opened.
        return {(needsSeparator ? folder + "/" : folder) + name, false};
    }
    PackageFile file{resolvePackagePath(folder, name), true};
    file.inside = existingEntryInside(folder, file.path);
    return file;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t k = 0;
    while (i < a.size() && k < b.size()) {
        if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, k)))
            return false;
    }
    // Both names must be used up, otherwise "a" would equal "ab".
    return i == a.size() && k == b.size();
}

std::string resolvePackagePath(const std::string& folder, const std::string& name)
{
    const std::vector<std::string> parts = splitComponents(name);
    std::string relative;
    for (const auto& part : parts)
        relative += (relative.empty() ? "" : "/") + part;
    // A folder handed in without its trailing separator still gets one.
    const bool needsSeparator = !folder.empty() && folder.back() != '/' && folder.back() != '\\';
    const std::string prefix = needsSeparator ? folder + "/" : folder;
    // When the whole name exists as written, no folder has to be scanned. A name without
    // components returns the folder itself.
    if (relative.empty() || entryExists(pathFromUtf8(prefix + relative)))
        return prefix + relative;

    fs::path base = folder.empty() ? fs::path(".") : pathFromUtf8(folder);
    std::string resolved;
    std::size_t index = 0;
    for (; index < parts.size(); ++index) {
        const std::string& part = parts[index];
        std::optional<std::string> found = findComponent(base, part);
        if (!found) {
            const auto end = part.find_last_not_of(" .");
            // "a.bin. " is retried as "a.bin". A component of nothing but blanks and dots gives
            // npos and is not retried, nor is one with nothing to trim.
            if (end != std::string::npos && end + 1 < part.size())
                found = findComponent(base, part.substr(0, end + 1));
        }
        if (!found)
            break;
        resolved += (resolved.empty() ? "" : "/") + *found;
        base /= pathFromUtf8(*found);
    }
    // With only a folder "data" on disk, "Data\x.bin" becomes "data/x.bin": the found part takes
    // the disk's spelling, the rest keeps its own.
    for (; index < parts.size(); ++index)
        resolved += (resolved.empty() ? "" : "/") + parts[index];
    return prefix + resolved;
}

} // namespace korvo
