#include "app/MenuBarWindow.h"

#include "app/MenuBarView.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace zenspan {

MenuBarWindow::MenuBarWindow(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("menuBarWindow"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void MenuBarWindow::setView(MenuBarView* view) {
    if (m_view)
        m_view->deleteLater();
    m_view = view;
    if (view)
        layout()->addWidget(view);
}

QPoint MenuBarWindow::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    // Exclusive edges throughout: x + width is the first pixel past a rectangle.
    const int availableRight = available.x() + available.width();
    const int availableBottom = available.y() + available.height();
    QPoint point;
    if (anchor.isEmpty()) {
        point = QPoint(availableRight - size.width() - 8, available.y() + 4);
    } else {
        point = QPoint(anchor.x() + anchor.width() / 2 - size.width() / 2, anchor.y() + anchor.height() + 4);
        if (point.y() + size.height() > availableBottom)
            point.setY(anchor.y() - size.height() - 4);
    }
    point.setX(std::clamp(point.x(), available.x(), std::max(available.x(), availableRight - size.width())));
    point.setY(std::clamp(point.y(), available.y(), std::max(available.y(), availableBottom - size.height())));
    return point;
}

void MenuBarWindow::popup(const QRect& anchor) {
    // Placed by the size of what it is about to show: built now, and laid out at once rather
    // than at the next turn, which would be after the window was placed.
    if (m_view) {
        m_view->refresh();
        m_view->layout()->activate();
    }
    layout()->activate();
    adjustSize();
    QScreen* screen = anchor.isEmpty() ? QGuiApplication::primaryScreen() : QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    move(placement(anchor, sizeHint(), available));
    show();
    raise();
    activateWindow();
}

} // namespace zenspan
