#pragma once

#include "commands/flash_map.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::sim {

constexpr int kDemoLanguageCount = kTextLanguages;
constexpr int kDemoTextsPerLanguage = kTextsPerLanguage;
constexpr int kDemoSymbolValues = kSymbolCount * 2 * kSymbolHalfBytes;
constexpr int kDemoAssignmentValues = kAssignmentValuesWritten + 1; // the last one is never written
constexpr int kDemoTurnoutListValues = kTurnoutListValues;
constexpr int kDemoMaxCharacters = 100;

struct DemoPackageOptions {
    int major = 1, minor = 5;
    int day = 18, month = 10, year = 16;
    int characterCount = 20;      // 0..100
    // 1: all 256 texts of each language. n > 1: only the text numbers that n
    // divides, plus the German texts 51 and 52 and the edge-case texts 0xFD
    // (empty) and 0xFE (lower case) - a shorter run that still writes every
    // page of every language.
    int textStep = 1;
    bool firmwareOnly = false;    // only the two firmware files and their versions
    std::string indexName = "DEMO.KUP";
};

struct DemoCharacter {
    std::string path;
    int page = 0;
    int slot = 0;
    std::array<std::uint8_t, 8> bitmap{};
};

// A package as written to (or read back from) a folder: where its files are
// and what they hold, so that a handheld's flash can be compared with it.
struct DemoPackage {
    std::string folder;      // with a trailing "/"
    std::string indexPath;
    int major = 0, minor = 0, day = 0, month = 0, year = 0;
    std::string funkPath, zentralePath;
    std::vector<std::uint8_t> funkImage, zentraleImage;   // 31,808 bytes each

    // Language files by language number; an empty path means the package has
    // none. The lines are Windows-1252 text as written: the first two
    // characters are the text number in hex, the text begins at the fifth.
    std::array<std::string, kDemoLanguageCount> languagePaths;
    std::array<std::vector<std::string>, kDemoLanguageCount> languageLines;

    std::string symbolsPath, assignmentPath, turnoutListPath;
    std::vector<std::uint16_t> symbols;       // 16384 values, or none
    std::vector<std::uint16_t> assignment;    // 2561 values, or none
    std::vector<std::uint16_t> turnoutList;   // 256 values, or none
    std::vector<DemoCharacter> characters;

    std::vector<std::string> files;           // every file of the package, the index last
};

// Writes a complete package into `folder` (created when missing): both
// firmware files with the options' version and date, eleven language files of
// 256 texts, turnout symbols, symbol assignment, turnout list, the character
// files and the index (see DemoPackageOptions for shorter packages). German
// texts 51 and 52 keep FREI and BELEGT so that the
// handheld is still recognised after the upload. Throws std::runtime_error
// when a file cannot be written.
DemoPackage writeDemoPackage(const std::string& folder, const DemoPackageOptions& options = {});

// Reads a package back from its index (lines "KEY=value", as written by
// writeDemoPackage). False with a description when a file is missing or
// malformed.
bool readDemoPackage(const std::string& indexPath, DemoPackage& package, std::string& error);

// Compares a 4 MiB flash image with what an update with `package` must have
// left in it: the firmware of the handheld variant (1 = FUNK=, 2 = ZENTRALE=),
// the text records (0xFF after their codes), symbols, assignment, turnout
// list, characters and the configuration bytes. One line per area that differs; empty when all match.
std::vector<std::string> checkFlashAgainstPackage(const std::vector<std::uint8_t>& flash, const DemoPackage& package,
                                                  int handheldType = 1);

} // namespace korvo::sim
