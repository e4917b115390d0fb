/*
 * Builds the list of connected displays, main display first, each with its bounds and the part of
 * it that bars leave free, in global top-left coordinates. currentDisplays takes the screens and
 * the window server's data under one hold, collects the bars once through overlayFrames, and has
 * usableFrame cut them from each screen's visible frame. The finished list passes through m_seen
 * before it is returned, which ties it to the record of displays connected together.
 */
#include "services/SystemDisplayService.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace zenspan {

namespace {

// Owners whose windows are the system's own furniture: the visible frame already allows for
// them, so they never cut a usable frame.
const QStringList& systemOwners() {
    static const QStringList names{
        QStringLiteral("Window Server"),       QStringLiteral("Control Center"),
        QStringLiteral("Control Centre"),      QStringLiteral("SystemUIServer"),
        QStringLiteral("Dock"),                QStringLiteral("Notification Center"),
        QStringLiteral("NotificationCenter"),
    };
    return names;
}

// Four absolute edges instead of origin and size, so a cut moves one edge and leaves the other
// three where they are.
struct Edges {
    double left, top, right, bottom;
    static Edges of(const QRectF& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    QRectF rect() const { return QRectF(left, top, right - left, bottom - top); }
};

} // namespace

SystemDisplayService::SystemDisplayService(Screens& screens, WindowServer& windowServer, qint32 ownPid,
                                           QString seenRecord)
    : m_screens(screens), m_windowServer(windowServer), m_ownPid(ownPid), m_seen(std::move(seenRecord)) {}

QList<QRectF> SystemDisplayService::overlayFrames() {
    QList<QRectF> out;
    const auto windows = m_windowServer.onScreenWindows(true);
    // Without a window list there are no bars to cut, and displays keep their visible frames as
    // they are.
    if (!windows)
        return out;
    for (const WindowServerWindow& w : *windows) {
        // An unknown layer counts like layer 0 or below: the window is not taken for a bar.
        if (!w.layer || *w.layer <= 0)
            continue;
        if (!w.ownerName || systemOwners().contains(*w.ownerName))
            continue;
        if (w.ownerPid && *w.ownerPid == m_ownPid)
            continue;
        if (!w.bounds)
            continue;
        out.append(*w.bounds);
    }
    return out;
}

QRectF SystemDisplayService::usableFrame(const QRectF& visible, const QRectF& display, const QList<QRectF>& overlays) {
    const Edges v = Edges::of(visible);
    const Edges s = Edges::of(display);
    const double sw = s.right - s.left;
    const double sh = s.bottom - s.top;
    Edges r = v;
    for (const QRectF& overlay : overlays) {
        // Only an overlap with area counts: a bar on the neighbouring display that merely
        // touches this display's edge must not cut it.
        const QRectF o = overlay.normalized();
        if (!o.intersects(display.normalized()))
            continue;
        const Edges i = Edges::of(o.intersected(display.normalized()));
        const double iw = i.right - i.left;
        const double ih = i.bottom - i.top;
        // The overlap is measured, not the whole window, and it must be long along one side and
        // thin across it. On a 1920 x 1080 display a vertical bar is at least 540 high and at most
        // 480 wide, a horizontal one at least 960 wide and at most 270 high; a floating palette of
        // 400 x 300 is neither.
        const bool vertical = ih >= sh / 2 && iw <= sw / 4;
        const bool horizontal = iw >= sw / 2 && ih <= sh / 4;

        Edges candidate = r;
        bool cut = false;
        if (vertical) {
            if (std::abs(i.left - s.left) <= 2) {
                // With the display's left edge at 0, a bar from 0 to 60 moves the left edge to 61.
                // The maximum keeps a deeper cut already made by another bar or by the visible
                // frame itself.
                candidate.left = std::max(r.left, i.right + 1);
                cut = true;
            } else if (std::abs(i.right - s.right) <= 2) {
                candidate.right = std::min(r.right, i.left - 1);
                cut = true;
            }
        }
        if (!cut && horizontal) {
            if (std::abs(i.bottom - s.bottom) <= 2) {
                candidate.bottom = std::min(r.bottom, i.top - 1);
                cut = true;
            } else if (i.top <= v.top + 2) {
                // The top is compared with the visible frame, not the display, so a bar below a
                // system menu bar counts too: with the visible top at 25, a bar from 25 to 55
                // moves it to 56.
                candidate.top = std::max(r.top, i.bottom + 1);
                cut = true;
            }
        }
        // A cut that would leave no width or height is dropped; the frame reached so far stays and
        // the next overlay is tried on it.
        if (cut && candidate.left < candidate.right && candidate.top < candidate.bottom)
            r = candidate;
    }
    return r.rect();
}

QList<DisplayInfo> SystemDisplayService::currentDisplays() {
    // Screens, main display, bounds and identity of each display come from one reading.
    const ReadHold hold = m_windowServer.holdDisplays();
    const QList<ScreenInfo> screens = m_screens.screens();
    if (screens.isEmpty())
        return {};

    // The screen list counts y upwards from the bottom of the screen at (0, 0).
    const ScreenInfo* primary = &screens.first();
    // If no screen sits at the origin, the first one listed stays the reference for the flip
    // below.
    for (const ScreenInfo& s : screens) {
        if (s.frame.x() == 0 && s.frame.y() == 0) {
            primary = &s;
            break;
        }
    }
    const double h = primary->frame.height();

    const DisplayID mainID = m_windowServer.mainDisplayID();
    const QList<QRectF> overlays = overlayFrames();

    QList<DisplayInfo> mains;
    QList<DisplayInfo> others;
    for (const ScreenInfo& screen : screens) {
        // Without a display number the window server cannot be asked for bounds or identity, so
        // the screen is left out.
        if (!screen.displayNumber)
            continue;
        const DisplayID id = *screen.displayNumber;
        DisplayInfo info;
        info.frame = m_windowServer.displayBounds(id);
        if (auto uuid = m_windowServer.displayUUID(id))
            info.ref.uuid = WindowServer::uuidText(*uuid);
        info.ref.name = screen.localizedName;
        info.ref.width = info.frame.width();
        info.ref.height = info.frame.height();
        const QRectF& vf = screen.visibleFrame;
        // Flips y around the primary screen's height, for every screen, because they share one
        // origin. With h = 1080, a visible frame at y = 0 and 1055 high gets its top at 1080 - (0
        // + 1055) = 25.
        const QRectF visible(vf.x(), h - (vf.y() + vf.height()), vf.width(), vf.height());
        info.visibleFrame = usableFrame(visible, info.frame, overlays);
        info.isMain = id == mainID;
        (info.isMain ? mains : others).append(info);
    }
    QList<DisplayInfo> all = mains + others;
    m_seen.note(all);
    return all;
}

} // namespace zenspan
