#pragma once

#include "platform/Screens.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Displays.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <vector>

namespace zenspan {

// The screens of the X server: its RandR monitors, main display first (as the desktop's screen
// list has it), then the others in the server's order. The visible frame of a monitor is the
// monitor less the struts (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT) of the mapped client
// windows (docks and panels) that touch it; the window manager's _NET_WORKAREA is one rectangle
// for all monitors, so each monitor is computed on its own here. Frames are reported with the
// origin at the bottom-left corner of the screen at the root's top-left corner, y up.
class X11Screens final : public Screens {
    Q_OBJECT
public:
    explicit X11Screens(X11Connection* connection = X11Connection::shared(), QObject* parent = nullptr);
    ~X11Screens() override;

    QList<ScreenInfo> screens() override;

    // `monitor` less the struts (12 values each, as _NET_WM_STRUT_PARTIAL) that touch it; the
    // struts are measured from the edges of a root window of size `root`. A strut that would
    // leave nothing is ignored.
    static QRect visibleArea(const QRect& monitor, const std::vector<QList<quint32>>& struts, const QSize& root);
    // The height that turns top-left coordinates into the bottom-left ones: that of the display
    // at the root's origin, else that of the first display.
    static int referenceHeight(const std::vector<X11Display>& displays);
    // A top-left rectangle in bottom-left coordinates for that reference height.
    static QRectF toBottomLeft(const QRect& rect, int referenceHeight);
    // The displays in the screen list's order: the main display first.
    static std::vector<X11Display> inScreenOrder(std::vector<X11Display> displays);

private:
    // The struts that count now (mapped, not minimized windows), in listing order.
    std::vector<QList<quint32>> currentStruts();
    void checkStruts();
    // One text per monitor (name, identity, frame, main): what a change of displays changes.
    QStringList monitorKeys();
    void checkMonitors();

    X11Connection* m_conn;
    int m_subscription = 0;
    QTimer m_changed;
    QTimer m_strutCheck;
    QTimer m_monitorCheck;
    QStringList m_monitors;
    std::vector<QList<quint32>> m_struts;
};

} // namespace zenspan
