#pragma once

#include "platform/WindowServer.h"
#include "platform/x11/X11WindowServer.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <chrono>
#include <memory>
#include <mutex>

namespace zenspan {

class Clock;

// Pictures of single windows on an X server, for X11WindowServer::captureWindow().
//
// A picture shows the window's outer frame (its top-level window, decorations included), not
// what covers it, and never the cursor:
// - a window wholly on screen with nothing above it is read from the screen (xcb_get_image of
//   the root window over the window's area);
// - a covered window, or one reaching past the screen's edges, is redirected off screen
//   through the Composite extension for the moment of the picture (automatic redirection, so
//   it stays on screen), given time to repaint into its new pixmap, and read from that
//   pixmap (NameWindowPixmap);
// - under a compositing manager (it owns _NET_WM_CM_Sn), every window is read from the pixmap
//   the compositing manager keeps of it, since the screen lags behind.
// A window that is not mapped (on another desktop), minimized (also where the window manager
// keeps it mapped) or gone has no picture.
//
// Pictures are taken on a connection of their own, so that they can be taken off the GUI
// thread (the shared X11Connection is GUI-thread only) and a repaint wait never blocks the
// GUI. Any thread; one picture at a time.
class X11WindowCapture {
public:
    struct Options {
        // The first look after a redirection, then the pause between looks until two looks
        // agree (the client has finished repainting) or the limit has passed.
        std::chrono::milliseconds firstRepaint{60};
        std::chrono::milliseconds repaintStep{30};
        std::chrono::milliseconds repaintLimit{400};
    };

    // How the last picture was taken (for tests and diagnostics).
    enum class Path { none, screen, composite };

    // `displayName` as for xcb_connect (empty: $DISPLAY). The connection opens on first use
    // and again after it broke. Repaint waits pause on `clock`.
    explicit X11WindowCapture(Clock& clock, QByteArray displayName = {});
    X11WindowCapture(Clock& clock, QByteArray displayName, Options options);
    ~X11WindowCapture();
    X11WindowCapture(const X11WindowCapture&) = delete;
    X11WindowCapture& operator=(const X11WindowCapture&) = delete;

    // The window's picture scaled (smoothly) to `pixelSize`; null when it has none.
    QImage capture(WindowNumber window, QSize pixelSize);
    // The window's picture at its own size; null when it has none.
    QImage grab(WindowNumber window);

    Path lastPath() const;

    // A capture function for X11WindowServer that keeps `capture` alive.
    static X11WindowServer::CaptureFunction function(std::shared_ptr<X11WindowCapture> capture);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    mutable std::mutex m_mutex;
};

} // namespace zenspan
