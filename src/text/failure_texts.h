#pragma once

#include <string>

namespace korvo {

// The boxes that tell a user what went wrong and what to check. Every text a
// failure shows the user is made here, so that the boxes, the command line's
// closing lines and the traffic log say the same. Lines break with CR, as in
// all of the program's boxes.

// The handheld did not acknowledge a single one of its PM01 attempts.
inline constexpr const char* kHandheldSilentTitle = "Handregler";
extern const char* const kHandheldSilentPrompt;

// Where the port leads, as the user chose it: a serial device, or a server on
// the network that carries LocoNet.
struct PortPlace {
    std::string name;      // "/dev/ttyUSB0", "COM3", or "host:port" for a network port
    bool network = false;
};

// Not a single message came back from LocoNet since the port was opened.
inline constexpr const char* kLineSilentTitle = "LocoNet Fehler";
std::string lineSilentPrompt(const PortPlace& port);

// A device command that got no answer in time: a German sentence naming the
// device, with the command's name as a detail for support. The box's title is
// kTimeoutTitle.
inline constexpr const char* kTimeoutTitle = "Timeout";
std::string handheldTimeoutPrompt(const std::string& command);
std::string stationTimeoutPrompt(const std::string& command);

// A command of the firmware transfer failed (its own box, if any, came
// first): what it means and what to do, the transfer's stage as a detail.
std::string firmwareOutputFailedPrompt(const std::string& stage);

// A port that cannot be opened: the port's name before the reason, unless the
// reason names it already.
std::string portOpenFailedPrompt(const std::string& portName, const std::string& reason);

} // namespace korvo
