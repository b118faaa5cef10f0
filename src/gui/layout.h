#pragma once

#include <QFont>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

namespace korvo {

// The windows are laid out in twips, 15 to a pixel at 96 dpi; Qt scales the
// pixels on screens with a higher density.
constexpr int twipsToPixels(int twips) { return (twips + 7) / 15; }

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
