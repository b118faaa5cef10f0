#pragma once

#include <string>

namespace korvo {

// YesNo answers Yes to Return; YesNoDefaultNo answers No, for a question
// where one Return too many must do no harm.
enum class Buttons { Ok, YesNo, YesNoDefaultNo };
enum class Icon { None, Critical, Information };
enum class Answer { Ok, Yes, No };

// What the core shows the user. Prompts use character 13 as line break, as
// the system's texts are written; front ends translate it for their display.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    virtual Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons,
                              Icon icon) = 0;
    // The one-line status label `UpDLbl`.
    virtual void setStatus(const std::string& text) = 0;
    virtual void setFunkVersion(const std::string& text) = 0;
    virtual void setZentraleVersion(const std::string& text) = 0;
    virtual void setPortLabel(const std::string& text) = 0;
    // The modal file-open dialog: returns the chosen file's full path, or
    // `initialName` when the user cancels. `extension` filters ("KUP").
    virtual std::string showFileDialog(const std::string& initialName, const std::string& title,
                                       const std::string& extension, const std::string& initialFolder)
    {
        (void)title;
        (void)extension;
        (void)initialFolder;
        return initialName;
    }
};

} // namespace korvo
