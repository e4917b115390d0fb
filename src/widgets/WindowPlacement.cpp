/*
 * Centres a window on its anchor's frame or the primary screen, then clamps the position to the
 * usable area.
 */
#include "widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zenspan {

void centreWindow(QWidget* window, const QWidget* anchor) {
    if (!window)
        return;
    const bool overAnchor = anchor && anchor->isVisible() && !anchor->isMinimized();
    QScreen* screen = overAnchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect usable = screen->availableGeometry();
    const QRect area = overAnchor ? anchor->frameGeometry() : usable;
    const QSize size = window->size().expandedTo(window->minimumSizeHint());
    QPoint topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // QRect::right() is left + width - 1, hence the + 1: 800 wide on 0..1919 allows x up to 1120.
    // The inner max keeps the bounds ordered for an oversized window, which then starts at the
    // left edge.
    topLeft.setX(std::clamp(topLeft.x(), usable.left(), std::max(usable.left(), usable.right() + 1 - size.width())));
    topLeft.setY(std::clamp(topLeft.y(), usable.top(), std::max(usable.top(), usable.bottom() + 1 - size.height())));
    window->move(topLeft);
}

} // namespace zenspan
