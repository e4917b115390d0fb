#pragma once

// Header-only: only the application's tests include it.

#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "app/ZenspanApp.h"

#include <QAbstractButton>

namespace zenspan::testkit {

// The row `name` of the menu-bar window, opened first as a click on the tray item opens it (its
// rows are built when it opens); null when the window shows no such row.
inline QAbstractButton* menuBarRow(ZenspanApp& app, const char* name) {
    MenuBarWindow* window = app.menuBarWindow();
    if (!window)
        return nullptr;
    if (!window->isVisible())
        window->popup(QRect());
    return window->view()->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

} // namespace zenspan::testkit
