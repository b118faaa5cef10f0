/*
 * Plays the user's part in tests. A question takes its answer from the front of one queue and a
 * file dialog its path from another, with a fallback when the queue is empty. Each box and dialog
 * is recorded before its hook runs, so the hook already finds it in the record.
 */
#include "scripted_ui.h"

#include <algorithm>

namespace korvo::test {

Answer ScriptedUserInterface::messageBox(const std::string& prompt, const std::string& title, Buttons buttons,
                                         Icon icon)
{
    Answer answer = Answer::Ok;
    // An OK box leaves the script alone: with No queued, it returns Ok and the next question still
    // gets No.
    if (buttons != Buttons::Ok) {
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

std::string ScriptedUserInterface::showFileDialog(const std::string& initialName, const std::string& title,
                                                  const std::string& extension, const std::string& initialFolder)
{
    fileDialogCalls.push_back({initialName, title, extension, initialFolder});
    // The real dialog lets events run while it is open.
    if (onFileDialog)
        onFileDialog();
    // Looked at after the hook, so a path queued by onFileDialog serves this same call.
    if (fileDialogPaths.empty())
        return initialName;
    std::string path = fileDialogPaths.front();
    fileDialogPaths.pop_front();
    return path;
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
