#pragma once

#include <QFrame>
#include <QPointer>

namespace zenspan {

class MenuBarView;

// The window under the tray item: a popup (it closes when the user clicks elsewhere) holding
// the MenuBarView, placed below the item (or above it, for a panel at the bottom), kept on the
// screen. Object name: "menuBarWindow".
class MenuBarWindow final : public QFrame {
    Q_OBJECT
public:
    explicit MenuBarWindow(QWidget* parent = nullptr);
    void setView(MenuBarView* view);
    MenuBarView* view() const { return m_view; }
    // Shows the window next to `anchor` (the tray item's rectangle in global coordinates; an
    // empty one places it at the top right of the primary screen).
    void popup(const QRect& anchor);

    // Where the window goes for `anchor`, within `available`.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available);

private:
    QPointer<MenuBarView> m_view;
};

} // namespace zenspan
