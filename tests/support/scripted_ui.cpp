#include "scripted_ui.h"

#include <algorithm>

namespace korvo::test {

Answer ScriptedUserInterface::messageBox(const std::string& prompt, const std::string& title, Buttons buttons,
                                         Icon icon)
{
    Answer answer = Answer::Ok;
    if (buttons == Buttons::YesNo) {
        answer = defaultAnswer;
        if (!script.empty()) {
            answer = script.front();
            script.pop_front();
        }
    }
    boxes.push_back({prompt, title, buttons, icon, answer});
    if (onBox)
        onBox(boxes.back());
    return answer;
}

bool ScriptedUserInterface::sawStatus(const std::string& text) const
{
    return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
}

int ScriptedUserInterface::countBoxes(const std::string& prompt) const
{
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(), [&](const RecordedBox& b) { return b.prompt == prompt; }));
}

} // namespace korvo::test
