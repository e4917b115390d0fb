#pragma once

#include "platform/WindowServer.h"
#include "platform/x11/X11Connection.h"

#include <QHash>

#include <functional>

namespace zenspan {

// The window server of an X11 desktop. The window list is the clients' stacking, front to back
// (X11Connection::clients(): _NET_CLIENT_LIST_STACKING reversed, or the frames' order on the
// server where the window manager does not keep that list), mapped windows that are not
// minimized; the layer is 0 for application windows and greater for docks, notifications and
// windows kept above the others; the owner is
// the process id of the window's application (X11WindowOwners; by default the window's own
// process from _NET_WM_PID, else the X-Resource client), named by its /proc comm.
// Displays are the RandR monitors (X11Displays).
class X11WindowServer final : public WindowServer {
public:
    // Window levels, in the scale the callers compare against (0 = ordinary windows).
    static constexpr int kDesktopLayer = -2147483623;
    static constexpr int kFloatingLayer = 3;    // _NET_WM_STATE_ABOVE
    static constexpr int kDockLayer = 20;       // _NET_WM_WINDOW_TYPE_DOCK (panels, trays)
    static constexpr int kNotificationLayer = 25;

    // Takes one picture of a window (see captureWindow()); set by whoever provides pictures.
    using CaptureFunction = std::function<QImage(WindowNumber window, QSize pixelSize)>;

    explicit X11WindowServer(X11Connection* connection = X11Connection::shared(), CaptureFunction capture = {});

    void setCaptureFunction(CaptureFunction capture) { m_capture = std::move(capture); }
    // Give the same owners as to X11Accessibility, so that windows listed there and here agree
    // on their process id.
    void setWindowOwners(X11WindowOwners owners) { m_owners = std::move(owners); }

    std::optional<QList<WindowServerWindow>> onScreenWindows(bool excludeDesktopElements = true) override;
    QList<DisplayID> activeDisplays() override;
    DisplayID mainDisplayID() override;
    QRectF displayBounds(DisplayID display) override;
    std::optional<QUuid> displayUUID(DisplayID display) override;
    // Holds the connection's monitor list, which the X11 screen list reads too.
    ReadHold holdDisplays() override;

    // An X server lets every local client read every window: nothing to ask.
    bool isScreenCaptureAllowed() override;
    bool requestScreenCaptureAccess() override;
    QImage captureWindow(WindowNumber window, QSize pixelSize) override;

    static int layerOf(const X11ClientWindow& window, const X11Atoms& atoms);

private:
    struct OwnerName {
        qint32 pid = 0;
        QString name;
    };

    X11Connection* m_conn;
    CaptureFunction m_capture;
    X11WindowOwners m_owners;
    // The owners' names of the windows the latest listing returned, by window.
    QHash<xcb_window_t, OwnerName> m_ownerNames;
};

} // namespace zenspan
