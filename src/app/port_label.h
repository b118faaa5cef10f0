#pragma once

#include <string>

namespace korvo {

// The main window's port label: the part of the settings' port text that
// tells one port from another, short enough for the label. A number is the
// device it stands for (COM3 on Windows, ttyS2 elsewhere); a device path its
// name without the folder (ttyUSB0, pts/3; a by-id name without its "usb-"
// and "-if00-port0"); "\\.\COM12" is COM12; a LocoNet server without the
// port it has anyway (lbserver://anlage). Any other text stays as it is; the
// window shows the whole text on hover.
std::string portLabelText(const std::string& comPortNr);

} // namespace korvo
