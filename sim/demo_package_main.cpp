// korvoupd-demo-package: writes a complete update package for a trial run
// against korvoupd-sim, and checks a flash image that korvoupd-sim wrote
// (--flash-out) against such a package.
#include "demo_package.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The defaults in parentheses repeat those of DemoPackageOptions and of handheldType in main, so a
// change there must be made here too.
const char* const kUsage =
    "usage: korvoupd-demo-package [options] FOLDER\n"
    "       korvoupd-demo-package --check FLASH_IMAGE [--handheld-type 1|2] FOLDER_OR_INDEX\n"
    "\n"
    "Writes a package into FOLDER: both firmware files, eleven languages of 256\n"
    "texts, turnout symbols, symbol assignment, turnout list, character files and\n"
    "the index DEMO.KUP. With --check, compares a 4 MiB flash image with the\n"
    "package in FOLDER (or the index given) and exits 1 when they differ.\n"
    "\n"
    "  --version MAJOR.MINOR   firmware version (1.5)\n"
    "  --characters N          number of character files, 0..100 (20)\n"
    "  --text-step N           only every Nth text of each language (1 = all 256),\n"
    "                          plus German texts 51 and 52 and texts FD and FE\n"
    "  --firmware-only         only the firmware files and their versions\n"
    "  --handheld-type 1|2     firmware the handheld should hold: 1 = FUNK= (radio or\n"
    "                          LocoNet handheld, the simulator's default), 2 = ZENTRALE=\n";

// Comparing the used length rejects trailing text: "12x" fails although value is already 12, so
// callers must not go on with it after false. Empty text and numbers too large for an int make
// std::stoi throw, which also ends in false.
bool parseInt(const std::string& text, int& value)
{
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// Exit code 2 marks a wrong command line, as against 1 for a failed run or a flash that differs.
int usageError(const std::string& message)
{
    std::cerr << "korvoupd-demo-package: " << message << "\n" << kUsage;
    return 2;
}

} // namespace

// Reads all arguments first, then either writes a package or, when an image was given with
// --check, compares that image with one. Options that matter only in the other mode are accepted
// without effect.
int main(int argc, char** argv)
{
    korvo::sim::DemoPackageOptions options;
    std::string folder, flashImage;
    int handheldType = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that needs a value but stands last matches none of its branches and ends in
        // the "missing value" message further down.
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (option == "--firmware-only") {
            options.firmwareOnly = true;
        } else if (option == "--check" && hasValue) {
            flashImage = argv[++i];
        } else if (option == "--characters" && hasValue) {
            // The range is tested only after the number was read in full. A rejected value ends
            // the program at once, so nothing runs with half-read options.
            if (!parseInt(argv[++i], options.characterCount) || options.characterCount < 0 ||
                options.characterCount > korvo::sim::kDemoMaxCharacters)
                return usageError("--characters: expected 0..100");
        } else if (option == "--text-step" && hasValue) {
            if (!parseInt(argv[++i], options.textStep) || options.textStep < 1 || options.textStep > 256)
                return usageError("--text-step: expected 1..256");
        } else if (option == "--handheld-type" && hasValue) {
            if (!parseInt(argv[++i], handheldType) || (handheldType != 1 && handheldType != 2))
                return usageError("--handheld-type: expected 1 or 2");
        } else if (option == "--version" && hasValue) {
            const std::string value = argv[++i];
            const auto dot = value.find('.');
            // "1.5" gives 1 and 5. "1.5.2" is refused, because the part after the first dot,
            // "5.2", is not a whole number. The limit of 255 matches the single byte each number
            // has in the firmware file.
            if (dot == std::string::npos || !parseInt(value.substr(0, dot), options.major) ||
                !parseInt(value.substr(dot + 1), options.minor) || options.major < 0 || options.major > 255 ||
                options.minor < 0 || options.minor > 255)
                return usageError("--version: expected MAJOR.MINOR, each 0..255");
        } else if (!option.empty() && option[0] == '-') {
            return usageError("unknown option or missing value: " + option);
        } else if (folder.empty()) {
            folder = option;
        } else {
            return usageError("more than one folder given");
        }
    }
    if (folder.empty())
        return usageError("no folder given");

    if (flashImage.empty()) {
        try {
            // Only the index path goes to standard output, and errors go to standard error, so a
            // script can pass the path on to the next command.
            const auto package = korvo::sim::writeDemoPackage(folder, options);
            std::cout << package.indexPath << "\n";
        } catch (const std::exception& e) {
            std::cerr << "korvoupd-demo-package: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }

    // A name ending in .KUP or .kup is taken as the index itself; otherwise DEMO.KUP is looked up
    // in the folder, so "out" becomes "out/DEMO.KUP". The length test makes a bare ".KUP" count as
    // a folder.
    const std::string indexPath =
        folder.size() > 4 && (folder.ends_with(".KUP") || folder.ends_with(".kup")) ? folder : folder + "/" + options.indexName;
    korvo::sim::DemoPackage package;
    std::string error;
    if (!korvo::sim::readDemoPackage(indexPath, package, error)) {
        std::cerr << "korvoupd-demo-package: " << error << "\n";
        return 1;
    }
    std::ifstream file(flashImage, std::ios::binary);
    if (!file) {
        std::cerr << "korvoupd-demo-package: cannot read " << flashImage << "\n";
        return 1;
    }
    // The image is read whole, whatever its length. Expected bytes beyond its end show up as
    // differences instead of stopping the check.
    const std::vector<std::uint8_t> flash{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto differences = korvo::sim::checkFlashAgainstPackage(flash, package, handheldType);
    for (const auto& line : differences)
        std::cout << "differs: " << line << "\n";
    // A mismatch returns the same exit code as an unreadable file; only the output tells them
    // apart.
    if (!differences.empty()) {
        std::cout << "The handheld's flash does NOT match the package " << indexPath << "\n";
        return 1;
    }
    std::cout << "The handheld's flash matches the package " << indexPath << "\n";
    return 0;
}
