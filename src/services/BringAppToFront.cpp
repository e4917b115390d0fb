/*
 * Raises and activates the application's main windows, and tells whether one of them has the
 * focus.
 */
#include "services/BringAppToFront.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace zenspan {

namespace {

// Ordinary windows and dialogs can be main windows; popups, tool tips, tool palettes and the
// like cannot.
bool canBecomeMain(const QWindow* window) {
    const Qt::WindowType type = window->type();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

bool isAppInFront() {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    const QWindow* focus = QGuiApplication::focusWindow();
    // The active state alone is not enough: the focus window may be missing, hidden, minimized or
    // a popup.
    return focus && focus->isVisible() && !(focus->windowStates() & Qt::WindowMinimized) && canBecomeMain(focus);
}

void bringAppToFront() {
    // The windows are gathered inside the callback, so visibility is judged when it runs, not when
    // it was requested. With qApp as context, the call is dropped if the application object goes
    // first.
    QTimer::singleShot(0, qApp, [] {
        QList<QWindow*> windows;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible() && canBecomeMain(window))
                windows.append(window);
        for (QWindow* window : windows)
            window->raise();
        if (!windows.isEmpty())
            windows.first()->requestActivate();
    });
}

} // namespace zenspan
