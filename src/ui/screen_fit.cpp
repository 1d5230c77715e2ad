/*
 * Shrinks a window that is too large and then moves it, in that order because the position limits
 * depend on the final size.
 */
#include "ui/screen_fit.h"

#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace shipmap::ui {

void fit_to_screen(QWidget* window) {
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // What the window manager adds around the window (nothing before it is shown).
    const QSize frame = window->isVisible()
                            ? window->frameGeometry().size() - window->geometry().size()
                            : QSize(0, 0);
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    if (window->width() > room.width() || window->height() > room.height()) {
        // The layout's constraint and the minimum size are loosened first, as resize() cannot go
        // below a minimum.
        if (QLayout* layout = window->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->resize(window->size().boundedTo(room));
    }
    const QRect outer(window->pos(), window->size() + frame);
    // right() is the last pixel inside, hence the + 1: with an area of 0 to 1919, a 500-wide
    // window at 1600 moves to 1420. The max() keeps clamp's upper limit from falling below its
    // lower one.
    const int x =
        std::clamp(outer.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y =
        std::clamp(outer.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (x != outer.x() || y != outer.y()) window->move(x, y);
}

}  // namespace shipmap::ui
