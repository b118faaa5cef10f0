#include "win/win_main_window.h"

#include "app/main_commands.h"
#include "app/program.h"
#include "app/run_progress.h"
#include "qt/serial_port_names.h"
#include "win/win_layout.h"
#include "win/win_text.h"
#include "win/win_window_pump.h"
#include "win/win_zentrale_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace korvo {

namespace {

// The client area as designed: the classic window and the progress bar below its status line.
constexpr int kDesignWidth = 2970;
constexpr int kDesignHeight = 2730 + 300;
// Label fonts as designed against the 8 pt default font.
constexpr double kLabelScale = 9.75 / 8.0;
constexpr double kHeadingScale = 12.0 / 8.0;
constexpr double kBarScale = 7.5 / 8.0;
constexpr UINT_PTR kEndRetryTimer = 1;
constexpr UINT kEndRetryMs = 10;

struct ControlPlace {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    int left, top, width, height;
};

// Positions in twips within the client area; the service buttons lie below
// it, reachable by keyboard only.
const ControlPlace kPlaces[] = {
    {kUeberschriftLbl, WC_STATICW, L"KORVOII - Update", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 60, 30, 2865, 285},
    {kLabel1_2, WC_STATICW, L"ComPort:", SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, 60, 480, 2055, 285},
    {kComPortNrLbl, WC_STATICW, L"---", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, 2130, 480, 840, 285},
    {kLabel1_0, WC_STATICW, L"Handregler - Version:", SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, 60, 840, 2055, 285},
    {kVersionFunkLbl, WC_STATICW, L"---", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 2250, 840, 600, 285},
    {kDsVersLbl, WC_STATICW, L"Digital Set - Version:", SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, 60, 1200, 2055, 285},
    {kVersionZentraleLbl, WC_STATICW, L"---", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 2250, 1200, 600, 285},
    {kUpdateBut, WC_BUTTONW, L"Update", BS_PUSHBUTTON | WS_TABSTOP, 810, 1680, 1395, 315},
    {kUpDLbl, WC_STATICW, L"", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, 330, 2130, 2295, 315},
    {kProgressBar, PROGRESS_CLASSW, L"", 0, 60, 2475, 2850, 165},
    {kProgressText, WC_STATICW, L"", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, 60, 2655, 2850, 240},
    {kCommand1, WC_BUTTONW, L"in", BS_PUSHBUTTON | WS_TABSTOP, 390, 3150, 960, 330},
    {kCommand2, WC_BUTTONW, L"out", BS_PUSHBUTTON | WS_TABSTOP, 1650, 3180, 960, 330},
};

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Until CreateWindowExW returns, the window is the system's alone.
    if (!self || !self->handle())
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

// The window's outer size for a client area, with its menu bar.
SIZE outerSize(HWND window, int clientWidth, int clientHeight)
{
    RECT rect{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectExForDpi(&rect, kWindowStyle, TRUE, 0, ::GetDpiForWindow(window));
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

MainWindow::MainWindow(Program& program, WinWindowPump& pump) : program_(program), pump_(pump)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = kMainWindowClass;
    ::RegisterClassExW(&windowClass);

    menu_ = ::CreateMenu();
    datei_ = ::CreatePopupMenu();
    ::AppendMenuW(datei_, MF_STRING, kUpDataMenu, L"Update-Datei");
    ::AppendMenuW(datei_, MF_STRING, kPruefMenu, L"Prüfen");
    ::AppendMenuW(datei_, MF_STRING, kEinstellmenu, L"Einstellungen");
    ::AppendMenuW(datei_, MF_STRING, kEndeMenue, L"Beenden");
    ::AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(datei_), L"Datei");

    window_ = ::CreateWindowExW(0, kMainWindowClass, L"KORVO2-Update", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                400, 300, nullptr, menu_, windowClass.hInstance, this);
    createControls();
    dialog_ = new ZentraleDialog(program_.ctx, window_);

    const Edition& edition = program_.ctx.edition;
    ::SetWindowTextW(window_, wideFromUtf8(edition.windowCaption).c_str());
    ::SetWindowTextW(controls_[kUeberschriftLbl - 110], wideFromUtf8(edition.headingCaption).c_str());
    ::ShowWindow(controls_[kDsVersLbl - 110], edition.showDigitalSetVersion ? SW_SHOW : SW_HIDE);
    ::ShowWindow(controls_[kVersionZentraleLbl - 110], edition.showDigitalSetVersion ? SW_SHOW : SW_HIDE);
    dialog_->setThirdOptionCaption(edition.thirdInterfaceCaption);

    applyFonts();
    program_.ctx.setBusyListener([this] { refreshCommandState(); });
    abortProgram_ = [this] {
        // Release the port; everything else ends with the process.
        program_.ctx.port.close();
        std::fflush(nullptr);
        std::_Exit(0);
    };
}

MainWindow::~MainWindow()
{
    program_.ctx.setBusyListener({});
    delete dialog_;
    if (::IsWindow(window_)) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    for (HFONT font : {font_, labelFont_, headingFont_, barFont_})
        if (font)
            ::DeleteObject(font);
    for (HFONT font : fittedFonts_)
        ::DeleteObject(font);
    if (progressFont_)
        ::DeleteObject(progressFont_);
}

void MainWindow::createControls()
{
    for (const ControlPlace& place : kPlaces) {
        HWND control = ::CreateWindowExW(0, place.className, place.text, WS_CHILD | WS_VISIBLE | place.style, 0, 0, 10,
                                         10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)),
                                         ::GetModuleHandleW(nullptr), nullptr);
        if (place.id >= 110)
            controls_[static_cast<std::size_t>(place.id - 110)] = control;
    }
    updateBut_ = ::GetDlgItem(window_, kUpdateBut);
    command1_ = ::GetDlgItem(window_, kCommand1);
    command2_ = ::GetDlgItem(window_, kCommand2);
    ::SendMessageW(controls_[kProgressBar - 110], PBM_SETRANGE32, 0, 100);
}

void MainWindow::applyFonts()
{
    for (HFONT font : {font_, labelFont_, headingFont_, barFont_})
        if (font)
            ::DeleteObject(font);
    font_ = messageFontFor(window_);
    labelFont_ = messageFontFor(window_, kLabelScale);
    headingFont_ = messageFontFor(window_, kHeadingScale, true, true);
    barFont_ = messageFontFor(window_, kBarScale);
    pixelsPerTwip_ = pixelsPerTwipFor(window_, font_);
    for (const ControlPlace& place : kPlaces) {
        HFONT font = font_;
        if (place.id == kUeberschriftLbl)
            font = headingFont_;
        else if (place.id == kLabel1_0 || place.id == kLabel1_2 || place.id == kDsVersLbl || place.id == kComPortNrLbl ||
                 place.id == kVersionFunkLbl || place.id == kVersionZentraleLbl)
            font = labelFont_;
        else if (place.id == kProgressText)
            font = barFont_;
        ::SendMessageW(::GetDlgItem(window_, place.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The designed client area at this font; a window the user widened keeps its share of width.
    const TwipsLayout design{pixelsPerTwip_, 1.0};
    double widened = 1.0;
    if (designClientWidth_ > 0) {
        RECT client{};
        ::GetClientRect(window_, &client);
        widened = std::max(1.0, static_cast<double>(client.right) / designClientWidth_);
    }
    designClientWidth_ = design.x(kDesignWidth);
    const SIZE outer = outerSize(window_, static_cast<int>(designClientWidth_ * widened + 0.5), design.y(kDesignHeight));
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layout();
}

void MainWindow::layout()
{
    RECT client{};
    ::GetClientRect(window_, &client);
    TwipsLayout twips{pixelsPerTwip_, 1.0};
    const int designWidth = twips.x(kDesignWidth);
    if (designWidth > 0 && client.right > designWidth)
        twips.widthFactor = static_cast<double>(client.right) / designWidth;
    for (const ControlPlace& place : kPlaces)
        twips.place(::GetDlgItem(window_, place.id), place.left, place.top, place.width, place.height);
    fitLabels();
}

void MainWindow::fitLabels()
{
    for (HFONT font : fittedFonts_)
        ::DeleteObject(font);
    fittedFonts_.clear();
    for (const ControlPlace& place : kPlaces) {
        if (std::wcscmp(place.className, WC_STATICW) != 0 || place.id == kUpDLbl || place.id == kProgressText || place.id == kComPortNrLbl)
            continue;
        HFONT font = place.id == kUeberschriftLbl ? headingFont_ : labelFont_;
        if (HFONT fitted = fitTextToWidth(::GetDlgItem(window_, place.id), font))
            fittedFonts_.push_back(fitted);
    }
}

void MainWindow::show()
{
    RECT frame{};
    ::GetWindowRect(window_, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(window_, SW_SHOW);
    ::UpdateWindow(window_);
    ::SetFocus(updateBut_);
}

void MainWindow::setStatusText(const std::string& text)
{
    ::SetWindowTextW(controls_[kUpDLbl - 110], wideFromUtf8(text).c_str());
}

void MainWindow::setFunkVersionText(const std::string& text)
{
    ::SetWindowTextW(controls_[kVersionFunkLbl - 110], wideFromUtf8(text).c_str());
    fitLabels();
}

void MainWindow::setZentraleVersionText(const std::string& text)
{
    ::SetWindowTextW(controls_[kVersionZentraleLbl - 110], wideFromUtf8(text).c_str());
    fitLabels();
}

void MainWindow::setPortText(const std::string& text)
{
    ::SetWindowTextW(controls_[kComPortNrLbl - 110], wideFromUtf8(portShortName(text)).c_str());
}

void MainWindow::setProgress(const RunProgress& progress)
{
    ::SendMessageW(controls_[kProgressBar - 110], PBM_SETPOS, static_cast<WPARAM>(std::clamp(progress.percent, 0, 100)),
                   0);
    HWND text = controls_[kProgressText - 110];
    ::SetWindowTextW(text, wideFromUtf8(progressText(progress)).c_str());
    HFONT fitted = fitTextToWidth(text, barFont_);
    if (progressFont_)
        ::DeleteObject(progressFont_);
    progressFont_ = fitted;
}

std::string MainWindow::text(int control) const
{
    HWND target = control == 0 ? window_ : ::GetDlgItem(window_, control);
    const int length = ::GetWindowTextLengthW(target);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(target, wide.data(), length + 1);
    wide.resize(static_cast<std::size_t>(length));
    return utf8FromWide(wide);
}

bool MainWindow::dialogMessage(MSG& msg)
{
    if (dialog_->dialogMessage(msg))
        return true;
    // Tab between the buttons; the menu keeps its keys.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && (msg.hwnd == window_ || ::IsChild(window_, msg.hwnd)))
        return ::IsDialogMessageW(window_, &msg) != FALSE;
    return false;
}

void MainWindow::refreshCommandState()
{
    const bool enabled = !program_.ctx.busy();
    for (HWND button : {updateBut_, command1_, command2_})
        ::EnableWindow(button, enabled ? TRUE : FALSE);
    for (const int item : {kUpDataMenu, kPruefMenu, kEinstellmenu})
        ::EnableMenuItem(datei_, static_cast<UINT>(item), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    dialog_->setOkEnabled(enabled);
}

// The commands themselves refuse to start while another one runs; a click
// that came through before the buttons were disabled starts nothing.
void MainWindow::command(int id)
{
    Context& ctx = program_.ctx;
    switch (id) {
    case kUpdateBut: StartUpdate(ctx); break;
    case kCommand1: AcknowledgeBootLoader(ctx); break;
    case kCommand2: PlaceBootLoaderRequest(ctx); break;
    case kUpDataMenu: ChoosePackage(ctx); break;
    case kPruefMenu: CheckAndShowResult(ctx); break;
    case kEinstellmenu:
        if (!ctx.busy())
            dialog_->show();
        break;
    case kEndeMenue: close(); break;
    default: break;
    }
}

void MainWindow::close()
{
    // Switching the station back lets events run: a second close waits for it.
    if (ending_)
        return;
    if (program_.ctx.busy()) {
        if (!ConfirmEnd(program_.ctx))
            return;
        ending_ = true;
        endDuringCommand();
        return;
    }
    dialog_->hide();
    ::DestroyWindow(window_);
}

void MainWindow::endDuringCommand()
{
    if (!program_.prepareEndDuringCommand()) {
        ::SetTimer(window_, kEndRetryTimer, kEndRetryMs, nullptr);
        return;
    }
    if (abortProgram_)
        abortProgram_();
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        command(LOWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        // The control that had the focus gets it back (the Update button at first).
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            if (focus && ::IsChild(window_, focus))
                focus_ = focus;
        } else {
            ::SetFocus(focus_ && ::IsWindowEnabled(focus_) ? focus_ : updateBut_);
        }
        return 0;
    case WM_CLOSE:
        close();
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case WM_TIMER:
        if (wParam == kEndRetryTimer) {
            ::KillTimer(window_, kEndRetryTimer);
            endDuringCommand();
        }
        return 0;
    case WM_SIZE:
        layout();
        return 0;
    case WM_GETMINMAXINFO: {
        // As wide as designed or wider; always as high as designed.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const TwipsLayout design{pixelsPerTwip_, 1.0};
        const SIZE outer = outerSize(window_, design.x(kDesignWidth), design.y(kDesignHeight));
        limits->ptMinTrackSize = POINT{outer.cx, outer.cy};
        limits->ptMaxTrackSize.y = outer.cy;
        return 0;
    }
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        applyFonts();
        return 0;
    }
    default:
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

} // namespace korvo
