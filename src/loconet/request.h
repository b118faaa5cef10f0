#pragma once

#include "loconet/link.h"
#include "loconet/message_forms.h"

#include <array>
#include <string>

namespace korvo {

// Answer limits of the devices.
constexpr double kRequestTimeoutSeconds = 2.0;  // boot-loader, flash and station requests
constexpr double kPm01AttemptSeconds = 1.0;     // one PM01 attempt

// A long request (opcode 0xED, length 0x1F) with the given header bytes 2..4
// and everything else 0.
OutgoingMessage longRequest(const MessageHeader& header);

// A long request to the handheld's boot loader: opcode, length, header, group
// codes (× 16) and the 20 data bytes, packed; `kind` names the command.
OutgoingMessage handheldRequest(const GroupCodes& groupCodes, const DataBytes& data,
                                const char* kind);

} // namespace korvo
