#pragma once

#include "platform/user_interface.h"

#include <iosfwd>
#include <string>

namespace korvo {

// Message boxes and the status line on a terminal. Every box is printed with
// its title and prompt; questions are answered from the input stream (j, ja,
// y, yes = Yes; anything else or end of input = No) or, with autoYes, at once.
class TerminalUserInterface : public UserInterface {
public:
    TerminalUserInterface(std::ostream& out, std::istream& in, bool autoYes);

    Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon) override;
    // Prints each change as a line; repeated percentages and the moving
    // waiting picture are left out.
    void setStatus(const std::string& text) override;
    void setFunkVersion(const std::string& text) override;
    void setZentraleVersion(const std::string& text) override;
    void setPortLabel(const std::string&) override {}

private:
    std::ostream& out_;
    std::istream& in_;
    bool autoYes_;
    std::string lastStatus_;
};

// Whether a status text is the moving waiting picture ("##" between blanks).
bool isWaitingPicture(const std::string& text);
// Whether an answer line means Yes.
bool meansYes(const std::string& line);

} // namespace korvo
