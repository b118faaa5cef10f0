#pragma once

namespace korvo {

// How an operation of the update ended. kOk goes on; any other result stops
// the sequence and the callers pass it on. The operation that found the
// failure has shown its box already. The service buttons show the number.
enum Result : int {
    kOk = 0,
    kFailed = 1,                 // a device did not answer in time or did not do what it should
    kWrongVersion = 2,           // the restarted handheld reports another version than the file's
    kUnrecognisedDeclined = 10,  // the user declined the update of an unrecognised handheld
    kBadFirmwareFile = 11,       // the firmware file is missing or not in order
    kBadDataFile = 97,           // a data file is missing, unreadable or too short
    kPageNotVerified = 98,       // a page read back differently, or could not be read six times
    kDeclined = 99,              // the user answered No, or the edition does not flash this handheld
};

} // namespace korvo
