#pragma once

#include "qt/serial_port_enumerator.h"

#include <windows.h>

#include <string>
#include <vector>

namespace korvo {

class Context;

// The dialog's controls by identifier; OK and "Abbrechen" are IDOK and IDCANCEL.
enum DialogControl : int {
    kFrame1 = 301,
    kIopt0 = 302,
    kIopt1 = 303,
    kIopt2 = 304,
    kDialogLabel1 = 305,
    kComPortNrTxt = 306,
    kVersionLbl = 307,
};

// "Auswahl der Zentrale": the interface type and the COM port, typed or
// chosen from the ports the system offers (the device manager's names), or a
// network form. Not modal; it reloads its controls from the settings whenever
// it becomes active, so changes not confirmed with OK are forgotten.
class ZentraleDialog {
public:
    ZentraleDialog(Context& ctx, HWND owner);
    ~ZentraleDialog();
    ZentraleDialog(const ZentraleDialog&) = delete;
    ZentraleDialog& operator=(const ZentraleDialog&) = delete;

    HWND handle() const { return window_; }
    // Shows it and makes it the active window (also when it is shown already).
    void show();
    void hide();
    bool visible() const;

    void setThirdOptionCaption(const std::string& caption);
    // OK is refused while a command runs.
    void setOkEnabled(bool enabled);
    // Where the port list comes from (the system's ports unless set); it must outlive the dialog.
    void setPortEnumerator(const SerialPortEnumerator& enumerator) { ports_ = &enumerator; }

    void Form_Activate();
    void OKButton_Click();
    void CancelButton_Click();

    // The entries of the port list as shown, and the text in the field.
    std::vector<std::string> portListEntries() const;
    std::string portText() const;
    void setPortText(const std::string& text);
    // Option `index` (0..2) selected.
    bool optionSelected(int index) const;
    void selectOption(int index);

    bool dialogMessage(MSG& msg);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void createControls();
    void layout();
    void fillPortList();

    Context& ctx_;
    HWND owner_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<HFONT> fittedFonts_;  // made by fitTextToWidth for captions that ran wider
    void fitCaptions();
    const SerialPortEnumerator* ports_ = nullptr;
    std::vector<std::string> portSettings_;  // the settings' text of each list entry
    bool centred_ = false;
};

} // namespace korvo
