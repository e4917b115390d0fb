#pragma once

#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "services/DisplayService.h"
#include "services/DisplaysSeenTogether.h"

namespace zenspan {

// The display service over the screen list and the window server.
class SystemDisplayService final : public DisplayService {
public:
    // `ownPid` is this application's process id: its own windows never shrink a usable frame.
    // `seenRecord`: the file that keeps which displays were connected together (none: memory
    // only).
    SystemDisplayService(Screens& screens, WindowServer& windowServer, qint32 ownPid, QString seenRecord = {});

    // Each display with the displays it was ever seen connected with (DisplayInfo::seenWith).
    QList<DisplayInfo> currentDisplays() override;

    // The frames of other tools' bars that may cover part of a display (floating, panel and
    // status-bar windows), in the window list's order.
    QList<QRectF> overlayFrames();
    // The visible frame `visible` of display `display` with every edge bar among `overlays`
    // cut away (all in global top-left coordinates).
    static QRectF usableFrame(const QRectF& visible, const QRectF& display, const QList<QRectF>& overlays);

private:
    Screens& m_screens;
    WindowServer& m_windowServer;
    qint32 m_ownPid;
    DisplaysSeenTogether m_seen;
};

} // namespace zenspan
