#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo {

struct PackageIndex;

enum class DataBlock { Language, TurnoutSymbols, SymbolAssignment, TurnoutList, Character };

// One data file a package names, with the block that loads it.
struct DataBlockFile {
    DataBlock block;
    int language = 0; // 0..10 for a language block
    std::string name; // as the index gives it, relative to PackageFolder
};

// The data files of a package in upload order: languages 0..10, turnout
// symbols, symbol assignment, turnout list, the character files in package
// order. Blocks whose name is empty are left out.
std::vector<DataBlockFile> packageDataFiles(const PackageIndex& package);

// The German name of a language area (0 "Deutsch" .. 10 "Polnisch").
std::string languageName(int language);
// A data block as the user reads it: "Sprache Deutsch", "Weichensymbole",
// "Weichenzuordnung", "Weichenliste", "Zeichen " with the file name.
std::string dataBlockName(const DataBlockFile& data);

// Bytes a block needs from its file (0 for a language file).
std::size_t minimumFileBytes(DataBlock block);

// True when the first bytes of a binary data file can be loaded by its block:
// at least minimumFileBytes, and a character file names a place inside the
// character area.
bool dataFileFits(DataBlock block, const std::vector<std::uint8_t>& bytes);

} // namespace korvo
