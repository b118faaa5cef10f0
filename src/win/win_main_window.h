#pragma once

#include "platform/user_interface.h"
#include "qt/serial_port_enumerator.h"

#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvo {

class Program;
class WinWindowPump;
class ZentraleDialog;

// The commands of the main window, as WM_COMMAND identifiers (menu items
// and buttons alike); the tests drive the window through them.
enum WindowCommand : int {
    kUpdateBut = 101,   // "Update"
    kCommand1 = 102,    // "in"
    kCommand2 = 103,    // "out"
    kUpDataMenu = 201,  // "Update-Datei"
    kPruefMenu = 202,   // "Prüfen"
    kEinstellmenu = 203, // "Einstellungen"
    kEndeMenue = 204,   // "Beenden"
};
// The main window's labels by control identifier.
enum WindowLabel : int {
    kUeberschriftLbl = 110,
    kComPortNrLbl = 111,
    kVersionFunkLbl = 112,
    kDsVersLbl = 113,
    kVersionZentraleLbl = 114,
    kUpDLbl = 115,
    kLabel1_0 = 116,
    kLabel1_2 = 117,
    kProgressBar = 118,
    kProgressText = 119,
};

// The window class of the main window, for finding it.
inline constexpr wchar_t kMainWindowClass[] = L"KorvoUpdMainWin";

// The program's only permanent window, on Win32 common controls. Its
// buttons and menu items call the commands of app/main_commands.h.
class MainWindow {
public:
    MainWindow(Program& program, WinWindowPump& pump);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return window_; }
    ZentraleDialog& dialog() { return *dialog_; }
    // Shows the window centred on its screen.
    void show();

    void setStatusText(const std::string& text);
    void setFunkVersionText(const std::string& text);
    void setZentraleVersionText(const std::string& text);
    void setPortText(const std::string& text);
    void setProgress(const RunProgress& progress);
    // A control's text as the user sees it (UTF-8).
    std::string text(int control) const;

    // The dialog's keyboard (Tab, Return, Escape); true when the message was its.
    bool dialogMessage(MSG& msg);

    // What ending the program in the middle of a command does (after the
    // user confirmed it and the station is switched back): releases the port
    // and ends the process, for the run's waits are on the stack below.
    void setAbortProgram(std::function<void()> abortProgram) { abortProgram_ = std::move(abortProgram); }

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void createControls();
    void applyFonts();
    void layout();
    void command(int id);
    void close();
    void endDuringCommand();
    void refreshCommandState();

    Program& program_;
    WinWindowPump& pump_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HMENU datei_ = nullptr;
    std::array<HWND, 20> controls_{};
    HWND updateBut_ = nullptr;
    HWND command1_ = nullptr;
    HWND command2_ = nullptr;
    HWND focus_ = nullptr;
    HFONT font_ = nullptr;
    HFONT labelFont_ = nullptr;
    HFONT headingFont_ = nullptr;
    HFONT barFont_ = nullptr;
    double pixelsPerTwip_ = 1.0 / 15;
    int designClientWidth_ = 0;       // pixels, at the current font
    std::vector<HFONT> fittedFonts_;  // made by fitTextToWidth for captions that ran wider
    HFONT progressFont_ = nullptr;    // the same for the bar's text
    void fitLabels();
    ZentraleDialog* dialog_ = nullptr;
    std::function<void()> abortProgram_;
    bool ending_ = false;
};

} // namespace korvo
