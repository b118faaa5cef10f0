#pragma once

#include "app/traffic_log.h"
#include "platform/user_interface.h"

namespace korvo {

// Passes everything on to the user interface it wraps and records every box
// (title, prompt, answer), every status line and the version labels in a
// traffic log.
class LoggingUserInterface : public UserInterface {
public:
    LoggingUserInterface(UserInterface& shown, TrafficLog& log) : shown_(shown), log_(log) {}

    Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon) override;
    void setStatus(const std::string& text) override;
    void setFunkVersion(const std::string& text) override;
    void setZentraleVersion(const std::string& text) override;
    void setPortLabel(const std::string& text) override;
    void reportProgress(const ProgressEvent& event) override { shown_.reportProgress(event); }
    void setProgress(const RunProgress& progress) override { shown_.setProgress(progress); }
    void note(const std::string& text) override;
    std::string showFileDialog(const std::string& initialName, const std::string& title, const std::string& extension,
                               const std::string& initialFolder) override;

private:
    UserInterface& shown_;
    TrafficLog& log_;
};

} // namespace korvo
