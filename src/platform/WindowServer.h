#pragma once

#include "platform/ReadHold.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>
#include <optional>

namespace zenspan {

// The window server's number for a display.
using DisplayID = quint32;
// The window server's number for a window (stable while the window exists).
using WindowNumber = quint64;

// One entry of the window server's window list. Every field the server may not know is optional.
struct WindowServerWindow {
    WindowNumber number = 0;
    // 0 for ordinary windows; greater for floating windows, panels, docks and status bars.
    std::optional<int> layer;
    std::optional<qint32> ownerPid;
    std::optional<QString> ownerName;
    // Global coordinates: origin at the top-left corner of the primary display, y down, points.
    std::optional<QRectF> bounds;
    std::optional<QString> name;
    bool isOnScreen = true;

    friend bool operator==(const WindowServerWindow&, const WindowServerWindow&) = default;
};

// The window server: the stacking list of windows, the displays, and pictures of single windows.
class WindowServer {
public:
    virtual ~WindowServer();

    // The on-screen windows, front to back. With `excludeDesktopElements` the desktop's own
    // windows (wallpaper, desktop icons) are left out. Absent when the list cannot be read.
    virtual std::optional<QList<WindowServerWindow>> onScreenWindows(bool excludeDesktopElements = true) = 0;

    // The displays in use, in the server's order.
    virtual QList<DisplayID> activeDisplays() = 0;
    // The display that holds the menu bar (the primary display).
    virtual DisplayID mainDisplayID() = 0;
    // A display's bounds in global top-left coordinates; an empty rectangle for an unknown id.
    virtual QRectF displayBounds(DisplayID display) = 0;
    // A display's lasting identity, the same across reconnections and resolution changes;
    // absent when the server has none for it.
    virtual std::optional<QUuid> displayUUID(DisplayID display) = 0;
    // Each display query above reads the displays anew. While the returned hold lives they all
    // answer from one reading instead (the first made under it), and so does the screen list of
    // the same desktop: a caller that asks several in a row pays for one read and sees one
    // consistent set. Holds nest. A server that reads nothing costly keeps nothing.
    virtual ReadHold holdDisplays();

    // The standard text form of a display UUID: 32 upper-case hexadecimal digits in groups
    // 8-4-4-4-12 joined by hyphens, without braces.
    static QString uuidText(const QUuid& uuid);

    // Screen capture of single windows. May be called from any thread.
    // Whether this process may take pictures of other applications' windows.
    virtual bool isScreenCaptureAllowed() = 0;
    // Asks the user for that permission where the platform asks; returns the state now.
    virtual bool requestScreenCaptureAccess() = 0;
    // One picture of the window alone (not what covers it), scaled to `pixelSize`, without the
    // cursor. A null image when the window is gone or cannot be captured.
    virtual QImage captureWindow(WindowNumber window, QSize pixelSize) = 0;
};

} // namespace zenspan
