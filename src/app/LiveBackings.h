#pragma once

#include "services/AppDependencies.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace zenspan {

class Clock;

// The real platform backings of this desktop, made once by the application object: the X11
// Accessibility, window server and screens over the shared X connection, the Linux workspace
// (X11 clients, /proc, desktop entries), the screen saver's display-sleep inhibition, the XDG
// autostart login item and the session's sleep, lock and display power (logind, the screen saver
// and DPMS). The only place above the platform layer that names them.
class LiveBackings {
public:
    // None when no X server can be reached.
    static std::unique_ptr<LiveBackings> make(Clock& clock);
    // Whether an X server answers on $DISPLAY (checked before the GUI starts, so that a
    // missing display is told plainly instead of ending in the toolkit's abort).
    static bool canReachDisplay(QString* displayName = nullptr);

    ~LiveBackings();
    PlatformBackings platform() const;

    // Asks the window manager to show `window` (one of ours, shown) on every desktop.
    static void showOnAllDesktops(QWidget* window);

private:
    LiveBackings();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zenspan
