/*
 * Builds and serves the dialog in which the user picks the interface type and the port. The window
 * is created once and afterwards only shown and hidden; its controls come from one table, which
 * layout scales to the window's font and DPI. Each activation loads the choice from the context
 * anew, and only OK hands the user's choice back, through ApplyInterfaceChoice. The port list
 * shows entries that also name the device, while portSettings_ holds the matching settings texts
 * at the same indexes.
 */
#include "win/win_zentrale_dialog.h"

#include "app/context.h"
#include "app/main_commands.h"
#include "qt/serial_port_names.h"
#include "win/win_layout.h"
#include "win/win_port_enumerator.h"
#include "win/win_text.h"

#include <commctrl.h>

namespace korvo {

namespace {

constexpr wchar_t kDialogClass[] = L"KorvoUpdZentraleForm";
// The client area in the units of the table below; layout turns it into pixels and adds caption
// and border.
constexpr int kDesignWidth = 6090;
constexpr int kDesignHeight = 2100;
// Puts a chosen list entry's settings text into the field, after the combo box has written the entry there.
constexpr UINT kShowChosenPort = WM_APP + 1;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// The frame's origin: the options are placed relative to it.
constexpr int kFrameLeft = 180;
constexpr int kFrameTop = 120;

// One child window of the form. Places count from the form's client area, also for the options
// inside the frame, which are children of the form and not of the frame.
struct ControlPlace {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    int left, top, width, height;
};

// The order of the rows is the tab order. WS_GROUP starts a group, so the three options form one
// that ends before the port label, and the arrow keys stay within it. The combo box's height
// includes its dropped-down list.
const ControlPlace kPlaces[] = {
    {IDOK, WC_BUTTONW, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 4740, 240, 1215, 375},
    {IDCANCEL, WC_BUTTONW, L"Abbrechen", BS_PUSHBUTTON | WS_TABSTOP, 4740, 720, 1215, 375},
    {kFrame1, WC_BUTTONW, L"Interface:", BS_GROUPBOX, kFrameLeft, kFrameTop, 4395, 1275},
    {kIopt0, WC_BUTTONW, L"Ordovan 1 oder Mirabel", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, kFrameLeft + 240,
     kFrameTop + 390, 2535, 255},
    // Type 2 can come only from a settings file; it is not offered.
    {kIopt1, WC_BUTTONW, L"Interface 41760", BS_AUTORADIOBUTTON, kFrameLeft + 1290, kFrameTop + 570, 2535, 255},
    {kIopt2, WC_BUTTONW, L"Ordovan Basic oder Ordovan 2 oder Interface 41720", BS_AUTORADIOBUTTON, kFrameLeft + 240,
     kFrameTop + 780, 4095, 255},
    {kDialogLabel1, WC_STATICW, L"ComPort Nr. :", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | WS_GROUP, 330, 1590, 1185, 285},
    // As wide as the frame above, so that a network form fits; the list's
    // entries also name the device.
    {kComPortNrTxt, WC_COMBOBOXW, L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 1410, 1560, 3165, 1500},
    {kVersionLbl, WC_STATICW, L"Version:", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 4740, 1800, 1185, 195},
};

const wchar_t kPortHelp[] =
    L"Serieller Port: Nummer des COM-Ports (z. B. 3 für COM3).\r\n"
    L"LocoNet über das Netzwerk, wie Interface-Typ 3 (ohne Start-Sequenz):\r\n"
    L"  lbserver://Rechner[:Port] – LocoNet-Server einer Anlagensoftware (Port 1234)\r\n"
    L"  tcp://Rechner:Port – serieller Netzwerk-Server wie ser2net";

LRESULT CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The last argument of CreateWindowExW arrives here; it is stored with the window so that
    // later messages find their dialog object.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<ZentraleDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // While CreateWindowExW is still running the dialog does not have its window handle yet, so
    // messages sent during creation get the default handling.
    if (!self || !self->handle())
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

std::wstring windowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    // GetWindowTextW also writes a closing null, which the length does not count; the extra
    // character is cut off again below.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

const WinSerialPortEnumerator& systemPorts()
{
    // Built on first use and kept until the program ends, so the pointer that a dialog takes from
    // here stays valid.
    static const WinSerialPortEnumerator ports;
    return ports;
}

} // namespace

ZentraleDialog::ZentraleDialog(Context& ctx, HWND owner) : ctx_(ctx), owner_(owner), ports_(&systemPorts())
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = dialogProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Windows accepts a system colour's index plus one in place of a brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kDialogClass;
    ::RegisterClassExW(&windowClass);
    // Owned by the main window: never in the task bar, never behind it.
    window_ = ::CreateWindowExW(kDialogExStyle, kDialogClass, L"Auswahl der Zentrale", kDialogStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, 400, 200, owner_, nullptr, windowClass.hInstance, this);
    // The controls must exist first, as layout finds them by their ids.
    createControls();
    layout();
}

ZentraleDialog::~ZentraleDialog()
{
    // Windows destroys an owned window along with its owner, so it may be gone already. Otherwise
    // the pointer is cleared first, so that messages sent during the destruction do not reach this
    // object.
    if (::IsWindow(window_)) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    // WM_SETFONT does not pass on ownership, so the dialog frees its fonts itself, after the
    // controls that used them are gone.
    if (font_)
        ::DeleteObject(font_);
    for (HFONT font : fittedFonts_)
        ::DeleteObject(font);
}

void ZentraleDialog::createControls()
{
    for (const ControlPlace& place : kPlaces) {
        // The second option is created but stays hidden. It can still be checked, so type 2 from
        // the settings is loaded and handed back by OK like the others.
        const DWORD visible = place.id == kIopt1 ? 0 : WS_VISIBLE;
        ::CreateWindowExW(0, place.className, place.text, WS_CHILD | visible | place.style, 0, 0, 10, 10, window_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), ::GetModuleHandleW(nullptr),
                          nullptr);
    }
    // The network forms are typed; the list holds the serial ports only.
    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                                 0, 0, window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    for (const int id : {kDialogLabel1, kComPortNrTxt}) {
        // TTF_IDISHWND says that uId is a control's window handle, and TTF_SUBCLASS lets the
        // tooltip pick up the control's mouse messages without the dialog relaying them.
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(window_, id));
        tool.lpszText = const_cast<wchar_t*>(kPortHelp);
        ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
}

void ZentraleDialog::layout()
{
    if (font_)
        ::DeleteObject(font_);
    font_ = messageFontFor(window_);
    // The scale depends on the font as well as on the window, so the font is made first.
    const TwipsLayout twips{pixelsPerTwipFor(window_, font_), 1.0};
    for (const ControlPlace& place : kPlaces) {
        HWND control = ::GetDlgItem(window_, place.id);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        twips.place(control, place.left, place.top, place.width, place.height);
    }
    // The loop has given every control the common font, so narrowed captions have to be fitted
    // again.
    fitCaptions();
    // The design size is that of the client area. Adding caption and border makes left and top
    // negative, hence the differences in the size below.
    RECT rect{0, 0, twips.x(kDesignWidth), twips.y(kDesignHeight)};
    ::AdjustWindowRectExForDpi(&rect, kDialogStyle, FALSE, kDialogExStyle, ::GetDpiForWindow(window_));
    ::SetWindowPos(window_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ZentraleDialog::fitCaptions()
{
    for (HFONT font : fittedFonts_)
        ::DeleteObject(font);
    fittedFonts_.clear();
    // Width kept free for an option's circle, which takes part of the control's width; the two
    // labels have none. A system value of 15 pixels would keep 21 free.
    const int circle = ::GetSystemMetricsForDpi(SM_CXMENUCHECK, ::GetDpiForWindow(window_)) + 6;
    for (const int id : {kIopt0, kIopt1, kIopt2, kDialogLabel1, kVersionLbl}) {
        const int extra = id == kDialogLabel1 || id == kVersionLbl ? 0 : circle;
        // A font returned here belongs to the dialog and is freed at the next fitting or in the
        // destructor; null leaves nothing to keep.
        if (HFONT fitted = fitTextToWidth(::GetDlgItem(window_, id), font_, extra))
            fittedFonts_.push_back(fitted);
    }
}

void ZentraleDialog::setThirdOptionCaption(const std::string& caption)
{
    ::SetDlgItemTextW(window_, kIopt2, wideFromUtf8(caption).c_str());
    // The new caption may be longer or shorter, so its font is chosen again.
    fitCaptions();
}

void ZentraleDialog::setOkEnabled(bool enabled) { ::EnableWindow(::GetDlgItem(window_, IDOK), enabled ? TRUE : FALSE); }

void ZentraleDialog::show()
{
    // The WM_ACTIVATE handler loads the form only while it is visible, so a hidden form is loaded
    // here before it appears.
    Form_Activate();
    // Centred only the first time; later it opens where the user left it.
    if (!centred_) {
        centred_ = true;
        RECT frame{};
        ::GetWindowRect(window_, &frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(owner_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        // The work area leaves out the task bar. In one 1920 pixels wide, a dialog of 400 starts
        // 760 pixels from the left edge.
        const RECT& area = monitor.rcWork;
        ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - (frame.right - frame.left)) / 2,
                       area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER);
    }
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::SetActiveWindow(window_);
    ::SetFocus(::GetDlgItem(window_, IDOK));
}

void ZentraleDialog::hide() { ::ShowWindow(window_, SW_HIDE); }

bool ZentraleDialog::visible() const { return ::IsWindowVisible(window_) != FALSE; }

void ZentraleDialog::Form_Activate()
{
    const InterfaceChoice choice = CurrentInterfaceChoice(ctx_);
    // Types 1 to 3 belong to options 0 to 2, whose ids must be consecutive. Any other type leaves
    // all three unchecked.
    for (int i = 0; i < 3; ++i)
        ::CheckDlgButton(window_, kIopt0 + i, choice.interfaceType == i + 1 ? BST_CHECKED : BST_UNCHECKED);
    fillPortList();
    ::SetDlgItemTextW(window_, kVersionLbl, wideFromUtf8(VersionCaption()).c_str());
    // The version text has just been set and may need another font to fit.
    fitCaptions();
}

void ZentraleDialog::fillPortList()
{
    HWND list = ::GetDlgItem(window_, kComPortNrTxt);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    portSettings_.clear();
    // List and portSettings_ are filled in step, so one index serves both. This relies on the
    // combo box not sorting its entries: the table gives it no CBS_SORT.
    for (const SerialPortEntry& entry : ports_->ports()) {
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wideFromUtf8(portListEntry(entry)).c_str()));
        portSettings_.push_back(portSettingsText(entry));
    }
    // Emptying the list also clears the edit field, so the setting is written into it. Text typed
    // without OK therefore gives way to the setting whenever the form is loaded again.
    setPortText(ctx_.settings.ComPortNr);
}

std::vector<std::string> ZentraleDialog::portListEntries() const
{
    std::vector<std::string> entries;
    HWND list = ::GetDlgItem(window_, kComPortNrTxt);
    const LRESULT count = ::SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        entries.push_back(utf8FromWide(text));
    }
    return entries;
}

std::string ZentraleDialog::portText() const { return utf8FromWide(windowText(::GetDlgItem(window_, kComPortNrTxt))); }

void ZentraleDialog::setPortText(const std::string& text)
{
    ::SetDlgItemTextW(window_, kComPortNrTxt, wideFromUtf8(text).c_str());
}

bool ZentraleDialog::optionSelected(int index) const
{
    return ::IsDlgButtonChecked(window_, kIopt0 + index) == BST_CHECKED;
}

// Takes an index from 0 to 2 and unchecks the other options, the hidden one included.
void ZentraleDialog::selectOption(int index) { ::CheckRadioButton(window_, kIopt0, kIopt2, kIopt0 + index); }

void ZentraleDialog::OKButton_Click()
{
    // A direct call or a WM_COMMAND message can arrive whatever the state of the button, so it is
    // checked here.
    if (!::IsWindowEnabled(::GetDlgItem(window_, IDOK)))
        return;
    // Stays 0 if no option is checked and is then passed on as 0; the third option gives 3.
    int type = 0;
    for (int i = 0; i < 3 && type == 0; ++i)
        if (optionSelected(i))
            type = i + 1;
    // A list entry stands for its port's settings text.
    std::string port = portText();
    const std::vector<std::string> entries = portListEntries();
    // Covers a field that still shows a list entry. Text that matches no entry, such as a typed
    // number or a network form, is passed on unchanged.
    for (std::size_t i = 0; i < entries.size() && i < portSettings_.size(); ++i)
        if (entries[i] == port)
            port = portSettings_[i];
    hide();
    ApplyInterfaceChoice(ctx_, type, port);
}

void ZentraleDialog::CancelButton_Click() { hide(); }

bool ZentraleDialog::dialogMessage(MSG& msg)
{
    // On TRUE the message has been fully processed, and the caller must not dispatch it again. A
    // hidden dialog takes no messages, which leaves the keyboard to the other windows.
    return visible() && ::IsDialogMessageW(window_, &msg) != FALSE;
}

LRESULT ZentraleDialog::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        // Every time it becomes the active window, as the user returns to it.
        if (LOWORD(wParam) != WA_INACTIVE && visible())
            Form_Activate();
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: OKButton_Click(); return 0;
        // Esc ends up here too, because IsDialogMessageW turns it into IDCANCEL.
        case IDCANCEL: CancelButton_Click(); return 0;
        case kComPortNrTxt:
            // This notification comes before the combo box updates its edit field, and text set
            // now would be overwritten. The posted message is handled afterwards.
            if (HIWORD(wParam) == CBN_SELENDOK)
                ::PostMessageW(window_, kShowChosenPort, 0, 0);
            return 0;
        default: break;
        }
        break;
    case kShowChosenPort: {
        // Gives CB_ERR, which is -1, when no entry is selected; the field then keeps its text.
        const LRESULT chosen = ::SendDlgItemMessageW(window_, kComPortNrTxt, CB_GETCURSEL, 0, 0);
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < portSettings_.size())
            setPortText(portSettings_[static_cast<std::size_t>(chosen)]);
        return 0;
    }
    case WM_CLOSE:
        // The close box is "Abbrechen".
        CancelButton_Click();
        // Not passed on to DefWindowProcW, which would destroy the window that show uses again.
        return 0;
    case WM_DPICHANGED:
        // The size that Windows suggests in lParam is not used; layout computes it from the design
        // size and the new DPI.
        layout();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

} // namespace korvo
