#pragma once

#include "commands/result.h"
#include "flashing/handheld.h"
#include "platform/user_interface.h"

#include <string>

namespace korvo {

class BootLoader;


inline constexpr const char* kRadioHandheldName = "Funk- oder LocoNet-Handregler";
inline constexpr const char* kStarterSetHandheldName = "Handregler aus Digital-Set";

// Reads the handheld's version, date and article number and recognises its
// variant (`handheld`). Returns kOk to go on, kUnrecognisedDeclined when the user
// declined an unrecognised handheld, kFailed when the handheld did not answer.
Result DetectHandheld(BootLoader& loader, UserInterface& ui, HandheldState& handheld, std::string& VersionText,
                      std::string& ArticleText);

// Reads display text `number` of `language` from the handheld's flash until
// two reads agree; empty when its record holds no text. `agreed` (if given)
// is false when no two of three reads agreed.
std::string ReadHandheldText(BootLoader& loader, int language, int number, bool* agreed = nullptr);

} // namespace korvo
