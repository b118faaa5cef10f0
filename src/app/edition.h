#pragma once

#include <string>

namespace korvo {

// The two editions differ only in these items; everything else is shared.
struct Edition {
    std::string code;              // "TVH" or "ZRB"
    std::string windowCaption;
    std::string headingCaption;
    bool showDigitalSetVersion;    // DS_Vers_Lbl and VersionZentraleLbl
    std::string thirdInterfaceCaption; // Iopt(2)
    std::string DeviceName;
    std::string ConfigFileName;
};

// Applies the edition table for the given code ("TVH" or "ZRB"); an unknown
// code gives the "TVH" edition.
Edition editionFor(const std::string& code);

// The edition chosen at build time (KORVO_EDITION, default "TVH").
const char* buildEditionCode();

// The program's own version (build data), shown as "Version: 1.0.2".
struct ProgramVersion {
    int major = 1;
    int minor = 0;
    int revision = 2;
};

} // namespace korvo
