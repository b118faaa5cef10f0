#pragma once

#include "platform/user_interface.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace korvo {

class MainWin;

// What the core shows the user, in the main window's labels and in Qt's
// message boxes and file dialog.
class QtUserInterface : public UserInterface {
public:
    // The window whose labels show the status, versions and port. Texts set
    // before it is attached are shown when it is.
    void attach(MainWin* window);

    Answer messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon) override;
    void setStatus(const std::string& text) override;
    void setFunkVersion(const std::string& text) override;
    void setZentraleVersion(const std::string& text) override;
    void setPortLabel(const std::string& text) override;
    void setProgress(const RunProgress& progress) override;
    std::string showFileDialog(const std::string& initialName, const std::string& title,
                               const std::string& extension, const std::string& initialFolder) override;

    // The prompt as a box shows it: the system's texts break lines with CR.
    static QString boxText(const std::string& prompt);
    // The title a box is given: empty titles stay empty on every platform.
    static QString boxTitle(const std::string& title);
    // "QF Dateien (*.KUP)", with the lower-case pattern added where file
    // names are case-sensitive.
    static QString fileFilter(const std::string& extension);
    // The box messageBox shows: Qt's message box, or, for a text taller than
    // the screen allows, a box whose text scrolls above its buttons.
    static std::unique_ptr<QDialog> makeBox(QWidget* parent, const std::string& prompt, const std::string& title,
                                            Buttons buttons, Icon icon);
    // What the user answered in a box of makeBox that ended with `result`.
    static Answer answerOf(QDialog& box, int result);

protected:
    QWidget* dialogParent() const;

private:
    enum class Label { Status, Funk, Zentrale, Port };
    void show(Label label, const QString& text);

    QPointer<MainWin> window_;
    // Texts set before a window was attached.
    std::array<std::optional<QString>, 4> pending_;
};

} // namespace korvo
