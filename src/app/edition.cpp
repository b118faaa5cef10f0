/*
 * Turns an edition code into its captions and names by exact, case-sensitive comparison, so "zrb"
 * gets the "TVH" row.
 */
#include "app/edition.h"

#ifndef KORVO_EDITION
// A define from the build must be a quoted string too, as it is returned as const char*.
#define KORVO_EDITION "TVH"
#endif

namespace korvo {

Edition editionFor(const std::string& code)
{
    if (code == "ZRB") {
        return {"ZRB",         "Aero Vento - Update",      "Aero Vento - Update", false,
                "RZ5 oder Interface 41720", "AERO VENTO", "AeroVentoUpd.cfg"};
    }
    return {"TVH",  "KORVO2-Update V1.1", "KORVOII - Update", true, "Ordovan Basic oder Ordovan 2 oder Interface 41720",
            "KORVO2", "KorvoUpd.cfg"};
}

const char* buildEditionCode() { return KORVO_EDITION; }

} // namespace korvo
