#pragma once

#include "commands/result.h"
#include "update/update_run.h"

#include <string>
#include <vector>

namespace korvo {

// What a check of the handheld against the package found.
struct VerifyOutcome {
    // The entry's results (package, station, detection), whether the user
    // declined or a stop came, and where it failed.
    RunOutcome entry;
    // One line per block, in the order read: "Firmware: gleich",
    // "Sprache Deutsch: 3 Bytes abweichend, erste bei 0x120045".
    std::vector<std::string> lines;
    int blocksEqual = 0;         // blocks read and found equal to the package
    int blocksDiffering = 0;     // blocks that differ or could not be read
    bool allEqual = false;       // every block read and equal to the package
    bool handheldGone = false;   // the handheld fell silent
};

// Checks the handheld against the package without writing anything: the
// usual entry (station update mode where present, detection), then the
// firmware area of the handheld's variant and every data block the package
// names are read and compared. A handheld whose firmware matched is then
// restarted as after an update, so that it runs it again; one whose firmware
// differs stays in its boot loader for an update. The command station is
// switched back. Needs the port open.
VerifyOutcome RunVerify(const UpdateRunParts& run);

// The lines as one box ("Prüfen"), for the window, after the check's verdict
// (checkVerdict).
void ShowVerifyLines(UserInterface& ui, const VerifyOutcome& outcome);

} // namespace korvo
