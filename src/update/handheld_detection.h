#pragma once

#include "flashing/handheld.h"
#include "platform/user_interface.h"

#include <string>

namespace korvo {

class BootLoader;

// The user declined the update of a handheld that was not recognised.
constexpr int kResultUnrecognisedDeclined = 10;

inline constexpr const char* kRadioHandheldName = "Funk- oder LocoNet-Handregler";
inline constexpr const char* kStarterSetHandheldName = "Handregler aus Digital-Set";

// Reads the handheld's version, date and article number and recognises its
// variant (`handheld`). Returns 0 to go on, 10 when the user declined an
// unrecognised handheld, 1 when the handheld did not answer.
int DetectHandheld(BootLoader& loader, UserInterface& ui, HandheldState& handheld, std::string& VersionText,
                   std::string& ArticleText);

// Reads display text `number` of `language` from the handheld's flash;
// empty when its record holds no text.
std::string ReadHandheldText(BootLoader& loader, int language, int number);

} // namespace korvo
