#pragma once

#include "platform/user_interface.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace korvo::test {

struct RecordedBox {
    std::string prompt;
    std::string title;
    Buttons buttons;
    Icon icon;
    Answer answer;
};

// Records every box and status text and answers questions from a script.
// Unscripted questions are answered with `defaultAnswer`; OK boxes with Ok.
class ScriptedUserInterface : public UserInterface {
public:
    Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon) override;
    void setStatus(const std::string& text) override
    {
        statuses.push_back(text);
        if (onStatus)
            onStatus(text);
    }
    void setFunkVersion(const std::string& text) override { funkVersion = text; }
    void setZentraleVersion(const std::string& text) override { zentraleVersion = text; }
    void setPortLabel(const std::string& text) override { portLabel = text; }
    void note(const std::string& text) override { notes.push_back(text); }
    // Answers with the next queued path, or `initialName` (as Cancel does)
    // when none is queued.
    std::string showFileDialog(const std::string& initialName, const std::string& title,
                               const std::string& extension, const std::string& initialFolder) override;

    // Queues the answers to the next Yes/No questions, in order.
    void answer(std::initializer_list<Answer> answers) { script.insert(script.end(), answers); }
    std::string status() const { return statuses.empty() ? std::string() : statuses.back(); }
    bool sawStatus(const std::string& text) const;
    // Boxes whose prompt equals `prompt`.
    int countBoxes(const std::string& prompt) const;

    std::vector<RecordedBox> boxes;
    std::vector<std::string> statuses;
    std::vector<std::string> notes;
    std::deque<Answer> script;
    Answer defaultAnswer = Answer::Yes;
    std::string funkVersion = "---";
    std::string zentraleVersion = "---";
    std::string portLabel = "---";
    struct FileDialogCall {
        std::string initialName, title, extension, initialFolder;
    };
    std::deque<std::string> fileDialogPaths;
    std::vector<FileDialogCall> fileDialogCalls;
    // Runs inside every box, as a modal box lets events run.
    std::function<void(const RecordedBox&)> onBox;
    // Runs inside every file dialog.
    std::function<void()> onFileDialog;
    // Runs after every status text.
    std::function<void(const std::string&)> onStatus;
};

} // namespace korvo::test
