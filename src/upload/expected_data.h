#pragma once

#include "flashing/flash_read.h"
#include "package/package_index.h"

#include <string>
#include <vector>

namespace korvo {

class UserInterface;

// What one data block of a package puts into the handheld's flash.
struct ExpectedBlock {
    std::string name;               // "Sprache Deutsch", as dataBlockName() gives it
    std::vector<FlashPiece> pieces; // empty when its file could not be read (after its box)
    bool readable = true;
};

// The bytes the package's data blocks put into the handheld, block by block
// in upload order, as far as they come from the package: each text's length
// byte and codes (the rest of a record is whatever the buffer held), the
// symbols' 16384, the assignment's 2560 and the turnout list's 256 values,
// each character's 8 bitmap bytes. The files
// are read as the upload reads them; a language file is taken up to a
// malformed line.
std::vector<ExpectedBlock> ExpectedDataBlocks(UserInterface& ui, const PackageIndex& package);

} // namespace korvo
