/*
 * Logs each text before passing it to the wrapped interface, so the entry exists even while the
 * user is still looking at what it describes. Results, such as a box's answer or a chosen path,
 * are logged after the wrapped call returns.
 */
#include "app/logging_user_interface.h"

namespace korvo {

Answer LoggingUserInterface::messageBox(const std::string& prompt, const std::string& title, Buttons buttons,
                                        Icon icon)
{
    log_.box(title, prompt);
    // Whatever is logged while the box is open lands between its entry and its answer.
    const Answer answer = shown_.messageBox(prompt, title, buttons, icon);
    log_.answer(answer);
    return answer;
}

void LoggingUserInterface::setStatus(const std::string& text)
{
    log_.status(text);
    shown_.setStatus(text);
}

void LoggingUserInterface::setFunkVersion(const std::string& text)
{
    log_.note("label VersionFunkLbl " + quotedLogText(text));
    shown_.setFunkVersion(text);
}

void LoggingUserInterface::setZentraleVersion(const std::string& text)
{
    log_.note("label VersionZentraleLbl " + quotedLogText(text));
    shown_.setZentraleVersion(text);
}

void LoggingUserInterface::setPortLabel(const std::string& text)
{
    log_.note("port " + quotedLogText(text));
    shown_.setPortLabel(text);
}

void LoggingUserInterface::note(const std::string& text)
{
    log_.note(text);
    shown_.note(text);
}

std::string LoggingUserInterface::showFileDialog(const std::string& initialName, const std::string& title,
                                                 const std::string& extension, const std::string& initialFolder)
{
    const std::string chosen = shown_.showFileDialog(initialName, title, extension, initialFolder);
    // An empty path, which ChoosePackage takes as a cancelled dialog, is logged too.
    log_.note("package chosen " + quotedLogText(chosen));
    return chosen;
}

} // namespace korvo
