#pragma once

#include "qt/serial_port_enumerator.h"

#include <string>

namespace korvo {

// How a port is named to the user: the path, then what the device says of
// itself, e.g. "/dev/ttyUSB0 – FT232R USB UART (FTDI, USB 0403:6001)".
std::string portListEntry(const SerialPortEntry& entry);
// Every port as a line of portListEntry, or a line saying there is none.
std::string portListText(const SerialPortEnumerator& enumerator);
// The text the settings keep for a port: its path, the COM number on Windows.
std::string portSettingsText(const SerialPortEntry& entry);
// The settings' port text as short as it stays unmistakable: the device's
// own name without its folder (ttyUSB0, pts/3); any other text as it is.
std::string portShortName(const std::string& comPortNr);
// The whole device name a settings' port text stands for (a number becomes
// /dev/ttyS(n-1)); the text itself where it stands for none.
std::string portDeviceName(const std::string& comPortNr);

} // namespace korvo
