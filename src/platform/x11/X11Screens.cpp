/*
 * Reports the monitors with their usable areas and signals when either may have changed. Events
 * only start zero-interval timers, so the work happens once the event loop has control again. The
 * two check timers compare a fresh reading with the stored m_struts or m_monitors and pass a
 * difference on to m_changed, which emits the signal. screens() doesn't use the stored copies but
 * reads the server's displays and the client list anew.
 */
#include "platform/x11/X11Screens.h"

#include "support/Logging.h"

#include <algorithm>

namespace zenspan {

X11Screens::X11Screens(X11Connection* connection, QObject* parent) : Screens(parent), m_conn(connection) {
    // Bursts of RandR and property events make one notice.
    m_changed.setSingleShot(true);
    m_changed.setInterval(0);
    connect(&m_changed, &QTimer::timeout, this, &Screens::screenParametersChanged);
    // The window manager's work area is one rectangle for all monitors and need not change when
    // a dock comes or goes on one of them: docks are followed here too.
    m_strutCheck.setSingleShot(true);
    m_strutCheck.setInterval(0);
    connect(&m_strutCheck, &QTimer::timeout, this, &X11Screens::checkStruts);
    // RandR 1.5 monitors made or removed (`xrandr --setmonitor` / `--delmonitor`) send no RandR
    // event, only a ConfigureNotify of the root: the monitor list is compared then.
    m_monitorCheck.setSingleShot(true);
    m_monitorCheck.setInterval(0);
    connect(&m_monitorCheck, &QTimer::timeout, this, &X11Screens::checkMonitors);
    // Without a connection the timers are never started and screens() returns an empty list.
    if (!m_conn)
        return;
    // The starting values for the later comparisons; without them the first check would report a
    // change that didn't happen.
    m_struts = currentStruts();
    m_monitors = monitorKeys();
    // The root's ConfigureNotify arrives only with this mask selected. The destructor releases it
    // again.
    m_conn->selectInput(m_conn->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    m_conn->flush();
    const quint8 randr = m_conn->randrEventBase();
    m_subscription = m_conn->subscribe(XCB_WINDOW_NONE, 0, [this, randr](const xcb_generic_event_t* e) {
        const quint8 type = e->response_type & ~0x80;
        // The test for 0 matters: with a base of 0 the two sums are 0 and 1, which are not RandR
        // event types.
        if (randr != 0 && (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr + XCB_RANDR_NOTIFY)) {
            // Outputs connected or disconnected, modes and arrangement changed.
            m_monitorCheck.start();
            // A RandR event gives a notice even if the monitor list turns out the same. The
            // monitor check started with it brings m_monitors up to date, so that a
            // ConfigureNotify that follows doesn't report the same change again.
            m_changed.start();
            return;
        }
        if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
            if (c->window == m_conn->root())
                m_monitorCheck.start();
            return;
        }
        if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
            m_strutCheck.start();
            return;
        }
        if (type != XCB_PROPERTY_NOTIFY)
            return;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        const X11Atoms& a = m_conn->atoms();
        // A new work area is passed on without a comparison, while the other properties only lead
        // to a check of the struts.
        if (p->window == m_conn->root() && p->atom == a._NET_WORKAREA)
            m_changed.start();
        else if ((p->window == m_conn->root() && p->atom == a._NET_CLIENT_LIST) || p->atom == a._NET_WM_STRUT
                 || p->atom == a._NET_WM_STRUT_PARTIAL || p->atom == a.WM_STATE)
            m_strutCheck.start();
    });
}

std::vector<QList<quint32>> X11Screens::currentStruts() {
    std::vector<QList<quint32>> struts;
    if (!m_conn)
        return struts;
    for (const X11ClientWindow& w : m_conn->clients(true)->windows)
        if (!w.strutPartial.isEmpty() && w.mapped && !w.isIconic())
            struts.push_back(w.strutPartial);
    return struts;
}

QStringList X11Screens::monitorKeys() {
    QStringList keys;
    if (!m_conn)
        return keys;
    for (const X11Display& d : X11Displays::read(*m_conn))
        keys.append(QStringLiteral("%1 %2 %3,%4 %5x%6%7")
                        .arg(d.name, d.uuid.toString())
                        .arg(d.frame.x())
                        .arg(d.frame.y())
                        .arg(d.frame.width())
                        .arg(d.frame.height())
                        .arg(d.isMain ? QStringLiteral(" main") : QString()));
    return keys;
}

void X11Screens::checkMonitors() {
    QStringList now = monitorKeys();
    if (now == m_monitors)
        return;
    qCWarning(lcPlatform).nospace() << "Displays changed: " << m_monitors.size() << " before, " << now.size() << " now";
    qCDebug(lcPlatform) << "  before:" << m_monitors << "now:" << now;
    m_monitors = std::move(now);
    m_changed.start();
}

void X11Screens::checkStruts() {
    std::vector<QList<quint32>> now = currentStruts();
    // The order counts in this comparison: the same struts listed in another order are taken as a
    // change and cost one extra notice.
    if (now == m_struts)
        return;
    m_struts = std::move(now);
    m_changed.start();
}

// m_conn is a plain pointer, so the connection must outlive this object. A subscription of 0 means
// the constructor ended early and selected no input.
X11Screens::~X11Screens() {
    if (m_conn && m_subscription) {
        m_conn->unsubscribe(m_subscription);
        m_conn->releaseInput(m_conn->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
}

// Turns each strut into a bar along the root's edge and moves the monitor's edge to the bar's. For
// a root of 3840x1080, a monitor at 1920,0 of 1920x1080 and a bottom strut of 40 over x 1920 to
// 3839, the bar starts at y 1040 and the result is 1920x1040.
QRect X11Screens::visibleArea(const QRect& monitor, const std::vector<QList<quint32>>& struts, const QSize& root) {
    // Work with exclusive edges.
    int left = monitor.x(), top = monitor.y();
    int right = monitor.x() + monitor.width(), bottom = monitor.y() + monitor.height();
    // The strut's end is inclusive: 0 to 1079 spans 1080 pixels.
    auto span = [](quint32 start, quint32 end) { return int(end) - int(start) + 1; };
    for (const QList<quint32>& s : struts) {
        if (s.size() < 12)
            continue;
        // left, right, top, bottom, left_start_y, left_end_y, right_start_y, right_end_y,
        // top_start_x, top_end_x, bottom_start_x, bottom_end_x
        const QRect leftBar(0, int(s[4]), int(s[0]), span(s[4], s[5]));
        // Measured from the root's right edge, not the monitor's. A 50-pixel dock at the right of
        // the left monitor (0 to 1919) on a 3840-pixel root has a strut of 1970, which puts the
        // edge at 3840 - 1970 = 1870.
        const QRect rightBar(root.width() - int(s[1]), int(s[6]), int(s[1]), span(s[6], s[7]));
        const QRect topBar(int(s[8]), 0, span(s[8], s[9]), int(s[2]));
        const QRect bottomBar(int(s[10]), root.height() - int(s[3]), span(s[10], s[11]), int(s[3]));
        if (s[0] > 0 && leftBar.intersects(monitor)) {
            const int edge = leftBar.x() + leftBar.width();
            // A dock at the left of a second monitor starting at x 1920 has a strut such as 1970,
            // so its bar also crosses the first monitor. There 1970 is not below the right edge of
            // 1920 and the strut is skipped; on the second monitor it moves the left edge to 1970.
            // The other three sides work alike.
            if (edge < right)
                left = std::max(left, edge);
        }
        if (s[1] > 0 && rightBar.intersects(monitor)) {
            const int edge = rightBar.x();
            if (edge > left)
                right = std::min(right, edge);
        }
        if (s[2] > 0 && topBar.intersects(monitor)) {
            const int edge = topBar.y() + topBar.height();
            // Taking the furthest edge means that docks on one side don't add up: struts of 30 and
            // 50 leave the top at 50.
            if (edge < bottom)
                top = std::max(top, edge);
        }
        if (s[3] > 0 && bottomBar.intersects(monitor)) {
            const int edge = bottomBar.y();
            if (edge > top)
                bottom = std::min(bottom, edge);
        }
    }
    return QRect(left, top, right - left, bottom - top);
}

int X11Screens::referenceHeight(const std::vector<X11Display>& displays) {
    for (const X11Display& d : displays)
        if (d.frame.topLeft() == QPoint(0, 0))
            return d.frame.height();
    return displays.empty() ? 0 : displays.front().frame.height();
}

// With a reference height of 1080, a 2560x1440 rectangle at 1920,0 gets y = 1080 - 1440 = -360: it
// reaches below the reference screen's bottom.
QRectF X11Screens::toBottomLeft(const QRect& rect, int referenceHeight) {
    return QRectF(rect.x(), referenceHeight - (rect.y() + rect.height()), rect.width(), rect.height());
}

std::vector<X11Display> X11Screens::inScreenOrder(std::vector<X11Display> displays) {
    // The stable form keeps the other displays in the order they were read.
    std::stable_partition(displays.begin(), displays.end(), [](const X11Display& d) { return d.isMain; });
    return displays;
}

QList<ScreenInfo> X11Screens::screens() {
    QList<ScreenInfo> out;
    if (!m_conn)
        return out;
    const std::vector<X11Display> displays = inScreenOrder(X11Displays::read(*m_conn));
    if (displays.empty())
        return out;
    const std::vector<QList<quint32>> struts = currentStruts();
    const QSize root = m_conn->rootSize();
    // Taken from the sorted list, so that with no display at the origin the main one, if there is
    // one, gives the height. The same height serves each display, which keeps their frames in one
    // coordinate system.
    const int h = referenceHeight(displays);
    for (const X11Display& d : displays) {
        ScreenInfo s;
        s.displayNumber = d.id;
        s.localizedName = d.name;
        s.frame = toBottomLeft(d.frame, h);
        // The struts are in top-left coordinates, so the area is cut first and flipped afterwards.
        s.visibleFrame = toBottomLeft(visibleArea(d.frame, struts, root), h);
        out.append(s);
    }
    return out;
}

} // namespace zenspan
