#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

namespace korvo {

// The windows are laid out in twips, 15 to a pixel at 96 dpi; Qt scales the
// pixels on screens with a higher density.
constexpr int twipsToPixels(int twips) { return (twips + 7) / 15; }

// The main window's layout in twips, made for the classic 8 pt dialog font
// (13 pixels a line). On the screen it grows with the window's font, so that
// every caption keeps the room it was designed with; a widened window
// stretches its places across its width. The Windows window does the same.
struct TwipsLayout {
    double pixelsPerTwip = 1.0 / 15;  // at the design width; also vertical
    double widthFactor = 1.0;         // the client width over the designed one

    int x(int twips) const { return static_cast<int>(twips * pixelsPerTwip * widthFactor + 0.5); }
    int y(int twips) const { return static_cast<int>(twips * pixelsPerTwip + 0.5); }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(x(left), y(top), x(left + width) - x(left), y(top + height) - y(top));
    }
};

// The pixels a twip takes with `font`: its line height over the design's,
// never less than the design.
inline double pixelsPerTwipFor(const QFont& font)
{
    constexpr double kDesignLinePixels = 13.0;  // 8 pt MS Sans Serif at 96 dpi
    const double byFont = QFontMetricsF(font).height() / kDesignLinePixels / 15.0;
    return byFont > 1.0 / 15 ? byFont : 1.0 / 15;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

inline QSize twipsSize(int width, int height) { return QSize(twipsToPixels(width), twipsToPixels(height)); }

// Gives a control its designed font size, and a smaller one when its text
// does not fit its designed width: the fonts of other desktops run wider than
// the one the layout was made for, and a cut caption hides its meaning.
inline void fitTextToWidth(QWidget* control, qreal designPointSize)
{
    constexpr qreal kSmallestPointSize = 6.0;
    QFont font = control->font();
    font.setPointSizeF(designPointSize);
    control->setFont(font);
    while (control->sizeHint().width() > control->width() && font.pointSizeF() > kSmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        control->setFont(font);
    }
}

// Centres a window on its screen.
inline void centreOnScreen(QWidget* window)
{
    if (QScreen* where = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace korvo
