/*
 * Carries the core's messages, label texts and file choice over to Win32 calls. The label setters
 * share one function, which writes to the main window if one is attached and otherwise keeps the
 * latest text of each label until attach hands it over. Message box and file dialog are modal and
 * owned by the main window, or by none while nothing is attached.
 */
#include "win/win_user_interface.h"

#include "text/utf8_path.h"
#include "win/win_main_window.h"
#include "win/win_text.h"

#include <windows.h>

#include <commdlg.h>

#include <filesystem>

namespace korvo {

void WinUserInterface::attach(MainWindow* window)
{
    window_ = window;
    if (!window_)
        return;
    // window_ is set by now, so show writes to the window instead of storing the text again.
    // Emptying each slot keeps a later attach from replaying old texts.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i])
            show(static_cast<Label>(i), *pending_[i]);
        pending_[i].reset();
    }
}

unsigned WinUserInterface::boxFlags(Buttons buttons, Icon icon)
{
    unsigned flags = MB_SETFOREGROUND;
    switch (buttons) {
    case Buttons::Ok: flags |= MB_OK; break;
    case Buttons::YesNo: flags |= MB_YESNO | MB_DEFBUTTON1; break;
    case Buttons::YesNoDefaultNo: flags |= MB_YESNO | MB_DEFBUTTON2; break;
    }
    switch (icon) {
    case Icon::Critical: flags |= MB_ICONERROR; break;
    case Icon::Information: flags |= MB_ICONINFORMATION; break;
    case Icon::None: break;
    }
    return flags;
}

Answer WinUserInterface::messageBox(const std::string& prompt, const std::string& title, Buttons buttons, Icon icon)
{
    // The box's own loop serves the port and the alarms: they come as window messages.
    const int answer = ::MessageBoxW(window_ ? window_->handle() : nullptr, boxTextFromPrompt(prompt).c_str(),
                                     wideFromUtf8(title).c_str(), boxFlags(buttons, icon));
    // A box with only an OK button has one answer, whatever the call returned. In the other boxes
    // everything but Yes counts as No, a failed call's 0 included.
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return answer == IDYES ? Answer::Yes : Answer::No;
}

void WinUserInterface::show(Label label, const std::string& text)
{
    if (!window_) {
        pending_[static_cast<std::size_t>(label)] = text;
        return;
    }
    switch (label) {
    case Label::Status: window_->setStatusText(text); break;
    case Label::Funk: window_->setFunkVersionText(text); break;
    case Label::Zentrale: window_->setZentraleVersionText(text); break;
    case Label::Port: window_->setPortText(text); break;
    // Count only gives the size of pending_; it is no label.
    case Label::Count: break;
    }
}

void WinUserInterface::setStatus(const std::string& text) { show(Label::Status, text); }

void WinUserInterface::setFunkVersion(const std::string& text) { show(Label::Funk, text); }

void WinUserInterface::setZentraleVersion(const std::string& text) { show(Label::Zentrale, text); }

void WinUserInterface::setPortLabel(const std::string& text) { show(Label::Port, text); }

void WinUserInterface::setProgress(const RunProgress& progress)
{
    // Unlike the label texts, progress reported while no window is attached is dropped, not kept.
    if (window_)
        window_->setProgress(progress);
}

std::wstring WinUserInterface::fileFilter(const std::string& extension)
{
    const std::wstring pattern = L"*." + wideFromUtf8(extension);
    std::wstring filter = L"QF Dateien (" + pattern + L")";
    // The dialog expects pairs of description and pattern, each ended by a null, and one more null
    // after the last pair. That closing null is the one c_str() supplies.
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
    return filter;
}

// Gives the chosen path, or initialName unchanged when the user cancels or the dialog fails.
std::string WinUserInterface::showFileDialog(const std::string& initialName, const std::string& title,
                                             const std::string& extension, const std::string& initialFolder)
{
    std::wstring file(32768, L'\0');
    const std::wstring initial = wideFromUtf8(initialName);
    // The buffer carries the initial name in and the chosen path out. At most 32767 characters are
    // copied, so a null remains behind the name.
    initial.copy(file.data(), std::min(initial.size(), file.size() - 1));
    // The dialog structure only points to these strings, so they are kept in locals that live
    // until the call returns.
    const std::wstring filter = fileFilter(extension);
    const std::wstring caption = wideFromUtf8(title);
    const std::wstring folder = wideFromUtf8(initialFolder);
    const std::wstring defaultExtension = wideFromUtf8(extension);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_ ? window_->handle() : nullptr;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = caption.c_str();
    dialog.lpstrDefExt = defaultExtension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // The dialog's own loop serves the port and the alarms, as a box's does.
    if (!::GetOpenFileNameW(&dialog))
        return initialName;
    // The buffer is still 32768 characters long; without the cut the nulls behind the path would
    // be converted too.
    file.resize(file.find(L'\0'));
    return utf8FromWide(file);
}

} // namespace korvo
