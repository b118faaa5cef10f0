#pragma once

#include "platform/user_interface.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace korvo {

class MainWindow;

// The core's user interface in the Win32 window: MessageBoxW with the
// Parts' icons, the common file-open dialog, the labels of the main window.
// Labels set before the window is attached are shown when it is.
class WinUserInterface : public UserInterface {
public:
    void attach(MainWindow* window);

    Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon) override;
    void setStatus(const std::string& text) override;
    void setFunkVersion(const std::string& text) override;
    void setZentraleVersion(const std::string& text) override;
    void setPortLabel(const std::string& text) override;
    void setProgress(const RunProgress& progress) override;
    std::string showFileDialog(const std::string& initialName, const std::string& title, const std::string& extension,
                               const std::string& initialFolder) override;

    // The MessageBoxW flags for a box: buttons, default button, icon.
    static unsigned boxFlags(Buttons buttons, Icon icon);
    // The file dialog's filter for an extension: "QF Dateien (*.KUP)", "*.KUP".
    static std::wstring fileFilter(const std::string& extension);

private:
    enum class Label { Status, Funk, Zentrale, Port, Count };
    void show(Label label, const std::string& text);

    MainWindow* window_ = nullptr;
    std::array<std::optional<std::string>, static_cast<std::size_t>(Label::Count)> pending_;
};

} // namespace korvo
