/*
 * Builds a demo update package on disk, loads such a package back into memory, and checks a flash
 * image against what the package should have left in it. Writer and reader both fill a
 * DemoPackage, so the check accepts either one's result. The byte layouts are written once in the
 * ...FileBytes helpers and taken apart again in the read helpers, and a change on one side needs
 * the same change on the other. The check replays the package into an Expectation in upload order,
 * because later writes replace earlier ones, and then reports the differences per area. Contents
 * come from seeded generators, so equal options give equal files.
 */
#include "demo_package.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace korvo::sim {

namespace {

namespace fs = std::filesystem;

// The writer appends this whole text and the reader compares its first kFirmwareHeaderBytes
// characters, so the text and that constant must change together.
constexpr const char* kFirmwareHeader = "Tarvenholm 40250 Update File Version 1.00";
constexpr std::size_t kFirmwareHeaderBytes = 41;
// Counts characters only; a text record holds one length byte in front of them.
constexpr int kMaxTextLength = 21;
// Sits between the umlauts (36..38) and the punctuation (from 40), and also stands in for
// characters without a code of their own.
constexpr int kBlankCode = 39;

// The position in this array is the language number used for text record addresses, and the word
// is both the index key and the file name. Reordering the entries would move texts to another
// language's records.
const char* const kLanguageKeys[kDemoLanguageCount] = {"DEUTSCH",  "ENGLISCH", "FRANZOESISCH", "ITALIENISCH",
                                                       "NL",       "SPANISCH", "SCHWEDISCH",   "DAENISCH",
                                                       "CATALAN",  "TSCHECHISCH", "POLNISCH"};

// Deterministic bytes that differ from block to block, so that a block
// written to the wrong place shows.
class Noise {
public:
    // The product wraps at 32 bits. The + 1 gives seed 0 the state 1, since a xorshift state of 0
    // would produce nothing but zeros.
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    // A 32-bit xorshift step. Each of the three lines is reversible, so a state other than 0 never
    // becomes 0.
    std::uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    std::uint32_t state_;
};

// Takes the low byte of each generated number. The same seed gives the same image, and the two
// firmware images use different seeds so that a mix-up shows as differences.
std::vector<std::uint8_t> demoImage(std::uint32_t seed)
{
    Noise noise(seed);
    std::vector<std::uint8_t> image(kFirmwareAreaBytes);
    for (auto& byte : image)
        byte = static_cast<std::uint8_t>(noise.next());
    return image;
}

// Values whose high byte is set too: only the low byte may reach the handheld.
std::vector<std::uint16_t> demoValues(std::uint32_t seed, int count)
{
    Noise noise(seed);
    std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
    for (auto& value : values)
        value = static_cast<std::uint16_t>(noise.next());
    return values;
}

// The mask limits the output to two digits, which together with the terminator fill the buffer
// exactly: 10 gives "0A", 256 gives "00".
std::string hex2(int value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Windows-1252 text of the demo texts. A few lines try the edges of the
// format: one too long (cut at 21), one empty (21 blanks), one in lower case
// with umlauts.
std::vector<std::string> demoLanguageLines(int language, int textStep)
{
    // The result is sparse but ascending: each line carries its own number, so skipped numbers
    // need no placeholder.
    std::vector<std::string> lines;
    for (int number = 0; number < kDemoTextsPerLanguage; ++number) {
        // With a text step of 100, language 0 keeps 0, 51, 52, 100 and so on, plus 0xFD and 0xFE
        // where the loop reaches them. The overlong text 0x10 has no such exception and appears
        // just when the step divides 16.
        const bool kept = number % textStep == 0 || number == 0xFD || number == 0xFE ||
                          (language == 0 && (number == 51 || number == 52));
        if (!kept)
            continue;
        // For number 0x10 of language 0 the suffix below gives "TEXT 10 SPRACHE 0 MIT
        // UEBERLAENGE", of which the first 21 characters, "TEXT 10 SPRACHE 0 MIT", are expected in
        // the flash.
        std::string text = "TEXT " + hex2(number) + " SPRACHE " + std::to_string(language);
        if (language == 0 && number == 51)
            text = "FREI";
        else if (language == 0 && number == 52)
            text = "BELEGT";
        else if (number == 0x10)
            text += " MIT UEBERLAENGE";
        else if (number == 0xFD)
            text.clear();
        else if (number == 0xFE)
            text = "gr\xFCn \xE4\xF6\xFC sprache " + std::to_string(language);
        // Two hex digits, a colon and one blank put the text at index 4, where expectLanguage
        // starts to read. The empty text leaves "FD: ", a line of exactly 4 characters.
        lines.push_back(hex2(number) + ": " + text);
    }
    return lines;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is caught here too, because writing to such a stream leaves
    // it in the failed state.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

// Layout: header text, five single bytes for version and date, then one record per block with a
// two-byte block number before its data. The image must hold at least kFirmwareBlocks *
// kBlockBytes bytes, as no length is checked here.
std::string firmwareFileBytes(const DemoPackage& package, const std::vector<std::uint8_t>& image)
{
    std::string bytes = kFirmwareHeader;
    // Each number is stored as one byte, so values outside 0..255 would not come back unchanged
    // from readFirmware.
    for (const int value : {package.major, package.minor, package.day, package.month, package.year})
        bytes += static_cast<char>(value);
    for (int block = 0; block < kFirmwareBlocks; ++block) {
        // The block number goes high byte first, unlike the value files: 300 would become 0x01
        // 0x2C, which readFirmware turns back into 1 * 256 + 44.
        bytes += static_cast<char>(block >> 8);
        bytes += static_cast<char>(block & 0xFF);
        bytes.append(reinterpret_cast<const char*>(image.data()) + block * kBlockBytes, kBlockBytes);
    }
    return bytes;
}

// Two bytes per value, low byte first: 0x1234 is stored as 0x34 0x12.
std::string valueFileBytes(const std::vector<std::uint16_t>& values)
{
    std::string bytes;
    for (const auto value : values) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    }
    return bytes;
}

std::string textFileBytes(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// Binary mode keeps CR and LF as they are, so firmware bytes stay intact and splitLines sees the
// real line ends. If the file cannot be opened, bytes keeps its former content and error is set.
bool readFile(const std::string& path, std::string& bytes, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Lines ended by LF or CR LF; a last line without an end counts too.
std::vector<std::string> splitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    // Empty lines are kept, which matters because expectLanguage stops at the first one. A CR that
    // is not directly before the line end stays part of the text.
    for (const char c : bytes) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A file ending in LF arrives here with nothing collected, so it gains no extra empty line.
    if (!line.empty()) {
        if (line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Reads `count` values; a file may lack the last `optional` of them.
bool readValues(const std::string& path, int count, std::vector<std::uint16_t>& values, std::string& error,
                int optional = 0)
{
    std::string bytes;
    if (!readFile(path, bytes, error))
        return false;
    // The division drops an odd last byte. With count 10 and optional 1, a file of 18 or 19 bytes
    // is accepted and gives 9 values.
    const std::size_t available = bytes.size() / 2;
    if (available < static_cast<std::size_t>(count - optional)) {
        error = path + ": fewer than " + std::to_string(count - optional) + " values";
        return false;
    }
    // Values beyond count are ignored, and missing optional ones leave the vector shorter instead
    // of being filled with zeros; callers have to go by its size.
    values.resize(std::min(available, static_cast<std::size_t>(count)));
    // Both bytes pass through uint8_t first, because a signed char of 0x80 or more would otherwise
    // be extended with ones and spoil the high byte.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    return true;
}

// Overwrites the version and date in package with those of this file, so after several calls the
// last file read decides them. On failure the outputs may be partly filled.
bool readFirmware(const std::string& path, DemoPackage& package, std::vector<std::uint8_t>& image, std::string& error)
{
    std::string bytes;
    if (!readFile(path, bytes, error))
        return false;
    // The smallest complete file; bytes after the last record are ignored. This size test has to
    // come before the reads below, which index without a check of their own.
    const std::size_t needed = kFirmwareHeaderBytes + 5 + kFirmwareBlocks * (2 + kBlockBytes);
    if (bytes.size() < needed || bytes.compare(0, kFirmwareHeaderBytes, kFirmwareHeader) != 0) {
        error = path + ": not a firmware file";
        return false;
    }
    const auto byteAt = [&bytes](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(bytes[i])); };
    package.major = byteAt(41);
    package.minor = byteAt(42);
    package.day = byteAt(43);
    package.month = byteAt(44);
    package.year = byteAt(45);
    image.assign(kFirmwareAreaBytes, 0);
    for (int record = 0; record < kFirmwareBlocks; ++record) {
        const std::size_t at = kFirmwareHeaderBytes + 5 + static_cast<std::size_t>(record) * (2 + kBlockBytes);
        // Records must stand in ascending order without gaps, as the position in the file alone
        // decides where the data goes in the image.
        if (byteAt(at) * 256 + byteAt(at + 1) != record) {
            error = path + ": record " + std::to_string(record) + " carries another block number";
            return false;
        }
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2), kBlockBytes,
                    image.begin() + record * kBlockBytes);
    }
    return true;
}

// Display code of one Windows-1252 character after upper-casing.
int displayCode(std::uint8_t c)
{
    // Covers the ASCII letters only; the umlauts are folded by listing both their cases in the
    // switch.
    if (c >= 'a' && c <= 'z')
        c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    switch (c) {
    case 0xC4: case 0xE4: return 36;   // Ä ä
    case 0xD6: case 0xF6: return 37;   // Ö ö
    case 0xDC: case 0xFC: return 38;   // Ü ü
    default: break;
    }
    // The position in this string is part of the code: '+' is 40, ':' is 43 and ']' is 52.
    // Inserting a character anywhere but at the end would shift the codes behind it.
    static const std::string punctuation = "+-.:/=_?<>^|]";
    const auto at = punctuation.find(static_cast<char>(c));
    // A blank is not in the list either and gets its code 39 through this same fallback.
    return at == std::string::npos ? kBlankCode : 40 + static_cast<int>(at);
}

// Accepts both cases and returns -1 for a character that is not a hex digit, which callers must
// test before using the result.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// What the flash must hold, address by address, with the area each byte
// belongs to. Later writes replace earlier ones, as on the handheld.
class Expectation {
public:
    // Registers a name and returns its index for set(). The limit of 127 keeps the highest index
    // at 126, within the int8_t entries of area_ and apart from the -1 for unwritten bytes. Equal
    // names are not merged.
    int area(const std::string& name)
    {
        if (names_.size() >= 127)
            throw std::length_error("too many areas");
        names_.push_back(name);
        return static_cast<int>(names_.size()) - 1;
    }
    // A repeated write also moves the byte to the new area, so a difference is reported under the
    // area that wrote it last.
    void set(int address, std::uint8_t value, int areaIndex)
    {
        if (address < 0 || address >= kFlashBytes)
            throw std::out_of_range("address outside the flash");
        value_[static_cast<std::size_t>(address)] = value;
        area_[static_cast<std::size_t>(address)] = static_cast<std::int8_t>(areaIndex);
    }

    // Gives one line per area that has differences, in the order the areas were registered.
    // Addresses the package did not write are skipped, whatever the flash holds there; an empty
    // result means a match.
    std::vector<std::string> differences(const std::vector<std::uint8_t>& flash) const
    {
        struct Tally {
            int count = 0;
            int firstAddress = -1;
            int expected = 0, found = 0;
        };
        std::vector<Tally> tallies(names_.size());
        for (std::size_t address = 0; address < value_.size(); ++address) {
            const int areaIndex = area_[address];
            if (areaIndex < 0)
                continue;
            // Past the end of a short flash the value is -1, which equals no byte, so missing
            // content counts as a difference rather than being read out of bounds.
            const int found = address < flash.size() ? flash[address] : -1;
            if (found == value_[address])
                continue;
            Tally& tally = tallies[static_cast<std::size_t>(areaIndex)];
            // The old count is tested, so address and values are stored for the first difference
            // only, which is also the lowest address because the loop ascends.
            if (tally.count++ == 0) {
                tally.firstAddress = static_cast<int>(address);
                tally.expected = value_[address];
                tally.found = found;
            }
        }
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const Tally& tally = tallies[i];
            if (tally.count == 0)
                continue;
            char text[160];
            std::snprintf(text, sizeof text, ": %d byte(s) differ, the first at 0x%06X (expected 0x%02X, found %s0x%02X)",
                          tally.count, tally.firstAddress, tally.expected, tally.found < 0 ? "nothing, " : "",
                          tally.found < 0 ? 0 : tally.found);
            lines.push_back(names_[i] + text);
        }
        return lines;
    }

private:
    std::vector<std::string> names_;
    // Runs parallel to area_, both indexed by flash address. The initial 0 is no expectation: an
    // entry counts once its area is no longer -1.
    std::vector<std::uint8_t> value_ = std::vector<std::uint8_t>(kFlashBytes, 0);
    std::vector<std::int8_t> area_ = std::vector<std::int8_t>(kFlashBytes, -1);   // -1 = not written by the package
};

// The text records a language file leaves: a line without ":" in column 3
// ends the file; text number from the leading hex digits; text from column 5,
// cut at 21, empty = 21 blanks.
void expectLanguage(Expectation& expect, int language, const std::vector<std::string>& lines)
{
    const int areaIndex = expect.area("texts of language " + std::to_string(language));
    for (const auto& line : lines) {
        if (line.size() < 3 || line[2] != ':')
            break;
        // Parsing stops at the first character that is no hex digit and keeps what it has: "1A:"
        // gives 26, "5x:" gives 5 and "xx:" gives 0.
        int number = 0;
        for (int i = 0; i < 2; ++i) {
            const int digit = hexValue(line[static_cast<std::size_t>(i)]);
            if (digit < 0)
                break;
            number = number * 16 + digit;
        }
        // The character at index 3 is skipped without being looked at. A line of 4 characters or
        // fewer has no text.
        std::string text = line.size() > 4 ? line.substr(4, kMaxTextLength) : std::string();
        // Done before the length is stored, so an empty text leaves a record of length 21 filled
        // with blank codes, not one of length 0.
        if (text.empty())
            text.assign(kMaxTextLength, ' ');
        const int record = textRecordAddress(language, number);
        expect.set(record, static_cast<std::uint8_t>(text.size()), areaIndex);
        // "FREI" gives the length byte 4 and then the codes 15, 27, 14, 18.
        for (std::size_t i = 0; i < text.size(); ++i)
            expect.set(record + 1 + static_cast<int>(i),
                       static_cast<std::uint8_t>(displayCode(static_cast<std::uint8_t>(text[i]))), areaIndex);
        // The record's rest holds what the erased flash does.
        for (int i = 1 + static_cast<int>(text.size()); i < kTextRecordBytes; ++i)
            expect.set(record + i, 0xFF, areaIndex);
    }
}

} // namespace

// Rejects bad options before anything is created on disk, then returns the description of what it
// wrote, including the contents, so that a check needs no reading back. A failed file write ends
// in an exception and may leave earlier files behind.
DemoPackage writeDemoPackage(const std::string& folder, const DemoPackageOptions& options)
{
    if (options.characterCount < 0 || options.characterCount > kDemoMaxCharacters)
        throw std::invalid_argument("a package holds 0 to 100 character files");
    // The step is a divisor in demoLanguageLines, where 0 would be a division by zero.
    if (options.textStep < 1)
        throw std::invalid_argument("the text step is at least 1");
    fs::create_directories(folder);

    // The folder gets a closing slash so that file names can simply be appended. Version and date
    // must be set before the first write() below, because firmwareFileBytes takes them from here.
    DemoPackage package;
    package.folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    package.indexPath = package.folder + options.indexName;
    package.major = options.major;
    package.minor = options.minor;
    package.day = options.day;
    package.month = options.month;
    package.year = options.year;
    // The minor number is not padded: 1 and 5 give "1.5", not "1.05".
    const std::string version = std::to_string(options.major) + "." + std::to_string(options.minor);

    std::vector<std::string> index = {"; Demo-Paket fuer den simulierten Handregler"};
    // Keeps three things in step: the file on disk, its path in package.files and its line in the
    // index. Index lines therefore follow the order of the calls.
    const auto write = [&package, &index](const std::string& key, const std::string& name, const std::string& bytes) {
        const std::string path = package.folder + name;
        writeBytes(path, bytes);
        package.files.push_back(path);
        index.push_back(key + "=" + name);
        return path;
    };

    package.funkImage = demoImage(1);
    package.zentraleImage = demoImage(2);
    package.zentralePath = write("ZENTRALE", "ZENTRALE.BIN", firmwareFileBytes(package, package.zentraleImage));
    package.funkPath = write("FUNK", "FUNK.BIN", firmwareFileBytes(package, package.funkImage));
    // These lines name no file, so they bypass write(). readDemoPackage makes no use of them and
    // takes the version from the firmware files.
    index.push_back("ZENTRALEVERSION=" + version);
    index.push_back("FUNKVERSION=" + version);

    // Without this part the other paths and contents stay empty, and the flash check then expects
    // just the firmware and the configuration bytes.
    if (!options.firmwareOnly) {
        for (int language = 0; language < kDemoLanguageCount; ++language) {
            package.languageLines[static_cast<std::size_t>(language)] = demoLanguageLines(language, options.textStep);
            package.languagePaths[static_cast<std::size_t>(language)] =
                write(kLanguageKeys[language], std::string(kLanguageKeys[language]) + ".TXT",
                      textFileBytes(package.languageLines[static_cast<std::size_t>(language)]));
        }
        package.symbols = demoValues(3, kDemoSymbolValues);
        package.symbolsPath = write("WEICHENSYMBOLE", "SYMBOLE.BIN", valueFileBytes(package.symbols));
        package.assignment = demoValues(4, kDemoAssignmentValues);
        package.assignmentPath = write("WEICHENZUORDNUNG", "ZUORDNUNG.BIN", valueFileBytes(package.assignment));
        package.turnoutList = demoValues(5, kDemoTurnoutListValues);
        package.turnoutListPath = write("WEICHENLISTE", "LISTE.BIN", valueFileBytes(package.turnoutList));
        // One generator runs on through all characters, so each bitmap continues the sequence, and
        // a higher character count leaves the earlier bitmaps unchanged.
        Noise noise(6);
        for (int c = 0; c < options.characterCount; ++c) {
            DemoCharacter character;
            character.page = c % 4;
            // From 64 on, page and slot repeat: c = 64 gives page 0 and slot 448 % 64 = 0, just
            // like c = 0. The later bitmap then replaces the earlier one in the flash.
            character.slot = (c * 7) % 64;   // distinct for every c below 64
            for (auto& byte : character.bitmap)
                byte = static_cast<std::uint8_t>(noise.next());
            // The braces make a string of two characters, page and slot; the bitmap follows from
            // offset 2, where the reader expects it.
            std::string bytes{static_cast<char>(character.page), static_cast<char>(character.slot)};
            bytes.append(character.bitmap.begin(), character.bitmap.end());
            character.path = write("ZEICHEN", "ZEICHEN" + hex2(c) + ".BIN", bytes);
            package.characters.push_back(character);
        }
    }

    // The index comes last because each write() above adds a line to it.
    writeBytes(package.indexPath, textFileBytes(index));
    package.files.push_back(package.indexPath);
    return package;
}

// Needs both firmware files; other entries may be absent, but one that is named and cannot be read
// makes the whole call fail. The package is reset first, and after a failure it may be partly
// filled.
bool readDemoPackage(const std::string& indexPath, DemoPackage& package, std::string& error)
{
    package = DemoPackage{};
    package.indexPath = indexPath;
    // An index name without a slash leaves the folder empty, so the files are looked up relative
    // to the current directory.
    const auto slash = indexPath.find_last_of('/');
    package.folder = slash == std::string::npos ? std::string() : indexPath.substr(0, slash + 1);

    std::string text;
    if (!readFile(indexPath, text, error))
        return false;
    std::map<std::string, std::string> values;
    std::vector<std::string> characterNames;
    for (const auto& line : splitLines(text)) {
        const auto equals = line.find('=');
        // Comments, empty lines and lines without "=" are passed over silently. Keys and values
        // are not trimmed, so a blank before "=" makes a different key.
        if (line.empty() || line[0] == ';' || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // This key may occur many times and its order counts, hence the list. For other keys the
        // last line wins.
        if (key == "ZEICHEN")
            characterNames.push_back(value);
        else
            values[key] = value;
    }
    // A missing key and a key with an empty value both give an empty path, which stands for "not
    // in the package" from here on.
    const auto pathOf = [&package, &values](const std::string& key) {
        const auto it = values.find(key);
        return it == values.end() || it->second.empty() ? std::string() : package.folder + it->second;
    };

    package.funkPath = pathOf("FUNK");
    package.zentralePath = pathOf("ZENTRALE");
    if (package.funkPath.empty() || package.zentralePath.empty()) {
        error = indexPath + ": FUNK= or ZENTRALE= missing";
        return false;
    }
    // FUNK is read second, so its version and date are the ones that remain in package.
    if (!readFirmware(package.zentralePath, package, package.zentraleImage, error) ||
        !readFirmware(package.funkPath, package, package.funkImage, error))
        return false;

    for (int language = 0; language < kDemoLanguageCount; ++language) {
        const std::string path = pathOf(kLanguageKeys[language]);
        if (path.empty())
            continue;
        if (!readFile(path, text, error))
            return false;
        package.languagePaths[static_cast<std::size_t>(language)] = path;
        package.languageLines[static_cast<std::size_t>(language)] = splitLines(text);
    }
    package.symbolsPath = pathOf("WEICHENSYMBOLE");
    package.assignmentPath = pathOf("WEICHENZUORDNUNG");
    package.turnoutListPath = pathOf("WEICHENLISTE");
    // Each file is read only if it is named, and the first failure ends the chain, so error
    // describes that file. The assignment file alone may lack its last value.
    if ((!package.symbolsPath.empty() && !readValues(package.symbolsPath, kDemoSymbolValues, package.symbols, error)) ||
        (!package.assignmentPath.empty() &&
         !readValues(package.assignmentPath, kDemoAssignmentValues, package.assignment, error, 1)) ||
        (!package.turnoutListPath.empty() &&
         !readValues(package.turnoutListPath, kDemoTurnoutListValues, package.turnoutList, error)))
        return false;

    for (const auto& name : characterNames) {
        DemoCharacter character;
        character.path = package.folder + name;
        if (!readFile(character.path, text, error))
            return false;
        // Page, slot and 8 bitmap bytes; anything after them is ignored.
        if (text.size() < 10) {
            error = character.path + ": fewer than 10 bytes";
            return false;
        }
        // Without the cast, bytes from 0x80 up could become negative page or slot numbers.
        character.page = static_cast<std::uint8_t>(text[0]);
        character.slot = static_cast<std::uint8_t>(text[1]);
        std::copy_n(text.begin() + 2, 8, character.bitmap.begin());
        package.characters.push_back(character);
    }
    return true;
}

// An empty result means that the flash matches. Type 2 is checked against the ZENTRALE image and
// every other type against FUNK.
std::vector<std::string> checkFlashAgainstPackage(const std::vector<std::uint8_t>& flash, const DemoPackage& package,
                                                  int handheldType)
{
    Expectation expect;
    // The blocks in the order the upload writes them.
    const int firmware = expect.area(handheldType == 2 ? "firmware (ZENTRALE=)" : "firmware (FUNK=)");
    const auto& image = handheldType == 2 ? package.zentraleImage : package.funkImage;
    for (std::size_t i = 0; i < image.size(); ++i)
        expect.set(kFirmwareBaseAddress + static_cast<int>(i), image[i], firmware);

    // The path decides, not the lines: a language without a file adds no area and expects nothing
    // in its records.
    for (int language = 0; language < kDemoLanguageCount; ++language)
        if (!package.languagePaths[static_cast<std::size_t>(language)].empty())
            expectLanguage(expect, language, package.languageLines[static_cast<std::size_t>(language)]);

    const int symbols = expect.area("turnout symbols");
    // The cast keeps the low byte, one flash byte per value: 0xAB12 is expected as 0x12. Without a
    // symbol file the loop does not run and the area stays empty, so it reports nothing.
    for (std::size_t k = 0; k < package.symbols.size(); ++k)
        expect.set(kSymbolAreaStart + static_cast<int>(k), static_cast<std::uint8_t>(package.symbols[k]), symbols);
    const int assignment = expect.area("symbol assignment");
    // Two limits are needed: the file may be one value short, and values beyond
    // kAssignmentValuesWritten are not expected in the flash.
    for (std::size_t k = 0; k < package.assignment.size() && k < kAssignmentValuesWritten; ++k)
        expect.set(kAssignmentAreaStart + static_cast<int>(k), static_cast<std::uint8_t>(package.assignment[k]),
                   assignment);
    const int turnoutList = expect.area("turnout list");
    for (std::size_t n = 0; n < package.turnoutList.size(); ++n)
        expect.set(kTurnoutListPage + kTurnoutListPosition + static_cast<int>(n),
                   static_cast<std::uint8_t>(package.turnoutList[n]), turnoutList);
    const int characters = expect.area("characters");
    // Kept in package order, so that of two characters with the same page and slot the last one is
    // expected.
    for (const auto& character : package.characters)
        for (int b = 0; b < kCharacterBytes; ++b)
            expect.set(characterAddress(character.page, character.slot) + b,
                       character.bitmap[static_cast<std::size_t>(b)], characters);
    const int configuration = expect.area("configuration bytes 8..10");
    // Expected for every package, even a firmware-only one: the second value is 1 and the others
    // are 0.
    for (int b = 0; b < kConfigurationValues; ++b)
        expect.set(kConfigurationRecord + kConfigurationPosition + b, b == 1 ? 1 : 0, configuration);

    return expect.differences(flash);
}

} // namespace korvo::sim
