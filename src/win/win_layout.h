#pragma once

#include <windows.h>

namespace korvo {

// The windows are laid out in twips, made for the classic 8 pt dialog font
// at 96 dpi (15 twips a pixel, 13 pixels a line). On the screen the layout
// grows with the font the system gives the window (its size and the
// screen's dpi), so that every caption keeps the room it was designed with;
// a widened window stretches its places across its width.
struct TwipsLayout {
    double pixelsPerTwip = 1.0 / 15;  // at the design width; also vertical
    double widthFactor = 1.0;         // the client width over the designed one

    int x(int twips) const { return static_cast<int>(twips * pixelsPerTwip * widthFactor + 0.5); }
    int y(int twips) const { return static_cast<int>(twips * pixelsPerTwip + 0.5); }
    // Moves `control` to its place, given in twips.
    void place(HWND control, int left, int top, int width, int height) const
    {
        ::MoveWindow(control, x(left), y(top), x(left + width) - x(left), y(top + height) - y(top), TRUE);
    }
};

// The pixels a twip takes with `font` on the window's screen.
inline double pixelsPerTwipFor(HWND window, HFONT font)
{
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    constexpr double kDesignLinePixels = 13.0;  // 8 pt MS Sans Serif at 96 dpi
    const double dpi = ::GetDpiForWindow(window) > 0 ? ::GetDpiForWindow(window) : 96.0;
    // Never smaller than the design at the screen's density.
    const double byFont = metrics.tmHeight / kDesignLinePixels / 15.0;
    const double byDpi = dpi / 96.0 / 15.0;
    return byFont > byDpi ? byFont : byDpi;
}

// The system's message font at the window's dpi, `scale` times its size, bold and underlined as asked.
inline HFONT messageFontFor(HWND window, double scale = 1.0, bool bold = false, bool underline = false)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    const UINT dpi = ::GetDpiForWindow(window) > 0 ? ::GetDpiForWindow(window) : 96;
    if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = static_cast<LONG>(font.lfHeight * scale);
    if (bold)
        font.lfWeight = FW_BOLD;
    font.lfUnderline = underline ? TRUE : FALSE;
    return ::CreateFontIndirectW(&font);
}

// A font for `control` as large as `font` but small enough that the
// control's text fits its width (less `extra` pixels, a radio button's
// circle): the fonts of other systems run wider than the one the layout was
// made for, and a cut caption hides its meaning. Sets it; returns the font
// made for it (the caller deletes it), or nullptr when `font` fits.
inline HFONT fitTextToWidth(HWND control, HFONT font, int extra = 0)
{
    const int length = ::GetWindowTextLengthW(control);
    wchar_t text[512] = {};
    ::GetWindowTextW(control, text, 512);
    RECT place{};
    ::GetClientRect(control, &place);
    const int room = place.right - place.left - extra;
    LOGFONTW shape{};
    ::GetObjectW(font, sizeof shape, &shape);
    HDC dc = ::GetDC(control);
    HFONT fitted = nullptr;
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    constexpr LONG kSmallestHeight = 8;  // pixels
    for (;;) {
        ::GetTextExtentPoint32W(dc, text, length, &size);
        const LONG height = shape.lfHeight < 0 ? -shape.lfHeight : shape.lfHeight;
        if (size.cx <= room || height <= kSmallestHeight)
            break;
        shape.lfHeight += shape.lfHeight < 0 ? 1 : -1;
        HFONT smaller = ::CreateFontIndirectW(&shape);
        ::SelectObject(dc, smaller);
        if (fitted)
            ::DeleteObject(fitted);
        fitted = smaller;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fitted ? fitted : font), TRUE);
    return fitted;
}

} // namespace korvo
