#pragma once

#include "platform/WindowServer.h"
#include "platform/x11/X11Connection.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QUuid>
#include <vector>

namespace zenspan {

// One display as the X11 backings report it: a RandR monitor.
struct X11Display {
    // The monitor's name atom: stable for the life of the X server and the same for the same
    // monitor name, so it survives a re-plug of the same connector.
    DisplayID id = 0;
    // The model name from the EDID when it has one, else the monitor's name ("DP-1", "LEFT").
    QString name;
    QRect frame; // root coordinates (global top-left)
    bool isMain = false;
    QUuid uuid;
    bool uuidFromEdid = false;
};

// The displays of the X server, from its RandR monitors.
class X11Displays {
public:
    // In the server's order; the main display is the primary monitor, or the first when none is
    // primary. Empty without RandR 1.5.
    static std::vector<X11Display> read(X11Connection& connection);
    static std::vector<X11Display> fromMonitors(const std::vector<X11Monitor>& monitors);

    // A name-based UUID of the display's EDID base block: the same monitor gives the same UUID on
    // any connector and at any resolution. (fromMonitors gives two monitors connected at once
    // with one EDID a UUID each, of the EDID and the connector.)
    static QUuid uuidFromEdid(const QByteArray& edid);
    // For a monitor without EDID (a virtual monitor made with `xrandr --setmonitor`, as under
    // Xvfb, or a connector that reports none): a name-based UUID of the monitor's name and
    // geometry, which is all that tells such a monitor apart.
    static QUuid uuidFromMonitor(const QString& name, const QRect& geometry);
    // The monitor name descriptor (tag 0xFC) of an EDID base block; empty when absent.
    static QString edidProductName(const QByteArray& edid);

private:
    static std::vector<X11Display> describe(const std::vector<X11Monitor>& monitors);
};

} // namespace zenspan
