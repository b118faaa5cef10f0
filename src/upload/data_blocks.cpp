/*
 * Turns the package index into one flat list of data files and answers questions about its
 * entries: the name to show and whether a file's bytes fit its block. Each entry carries its block
 * kind, and that kind selects the name and the minimum size.
 */
#include "upload/data_blocks.h"

#include "package/package_index.h"
#include "upload/character_area.h"
#include "upload/symbol_data.h"

#include <iterator>

namespace korvo {

// Each language key of the index has its area of texts in the flash.
static_assert(kLanguageCount == kTextLanguages);

// The list order is fixed: languages by number, turnout symbols, symbol assignment, turnout list,
// then characters in the order of the index.
std::vector<DataBlockFile> packageDataFiles(const PackageIndex& package)
{
    std::vector<DataBlockFile> files;
    // An empty name adds no entry, but the language number is kept: if only language 3 has a file,
    // the single language entry still carries 3.
    const auto add = [&files](DataBlock block, int language, const std::string& name) {
        if (!name.empty())
            files.push_back({block, language, name});
    };
    // The language number selects the language's area in the handheld's flash.
    for (int language = 0; language < kLanguageCount; ++language)
        add(DataBlock::Language, language, package.languageFile(language));
    add(DataBlock::TurnoutSymbols, 0, package.WeichensymboleFile);
    add(DataBlock::SymbolAssignment, 0, package.WeichenzuordnungFile);
    add(DataBlock::TurnoutList, 0, package.WeichenlisteFile);
    for (const auto& name : package.ZeichenFiles)
        add(DataBlock::Character, 0, name);
    return files;
}

std::string languageName(int language)
{
    static const char* const names[] = {"Deutsch",  "Englisch", "Französisch", "Italienisch",
                                        "Niederländisch", "Spanisch", "Schwedisch", "Dänisch",
                                        "Katalanisch", "Tschechisch", "Polnisch"};
    // Checks the number of names only. Their order must follow the language numbers by hand, for
    // example 7 for "Dänisch".
    static_assert(std::size(names) == kLanguageCount);
    // A number outside the table is shown as digits, so 11 gives "11".
    return language >= 0 && language < kLanguageCount ? names[language] : std::to_string(language);
}

std::string dataBlockName(const DataBlockFile& data)
{
    switch (data.block) {
    case DataBlock::Language:
        return "Sprache " + languageName(data.language);
    case DataBlock::TurnoutSymbols:
        return "Weichensymbole";
    case DataBlock::SymbolAssignment:
        return "Weichenzuordnung";
    case DataBlock::TurnoutList:
        return "Weichenliste";
    case DataBlock::Character:
        // Characters have no fixed name and are told apart by their file name after the switch.
        break;
    }
    return "Zeichen " + data.name;
}

std::size_t minimumFileBytes(DataBlock block)
{
    switch (block) {
    case DataBlock::TurnoutSymbols:
        return kTurnoutSymbolsFileBytes;
    case DataBlock::SymbolAssignment:
        return kSymbolAssignmentFileBytes;
    case DataBlock::TurnoutList:
        return kTurnoutListFileBytes;
    case DataBlock::Character:
        return kCharacterFileBytes;
    case DataBlock::Language:
        break;
    }
    // Language files have no minimum here, so even an empty one passes dataFileFits.
    return 0;
}

bool dataFileFits(DataBlock block, const std::vector<std::uint8_t>& bytes)
{
    // Has to come first: it guarantees that bytes 0 and 1 exist before they are read as page and
    // slot below. Longer files are accepted.
    if (bytes.size() < minimumFileBytes(block))
        return false;
    return block != DataBlock::Character || characterInsideArea(bytes[0], bytes[1]);
}

} // namespace korvo
