/*
 * Answers window and display questions from an X connection that it borrows and never deletes. A
 * window listing takes one snapshot of the clients, finds their owners, drops windows that are not
 * showing, and fills one entry for each that remains. Owner names carry over from one listing to
 * the next through a member table, so listing windows changes state even though it reads like a
 * plain query. With a null connection, listings and display queries return empty, zero or no
 * value.
 */
#include "platform/x11/X11WindowServer.h"

#include "platform/linux/ProcFs.h"
#include "platform/x11/X11Displays.h"

#include <QHash>

namespace zenspan {

X11WindowServer::X11WindowServer(X11Connection* connection, CaptureFunction capture)
    : m_conn(connection), m_capture(std::move(capture)) {}

// The first match wins, so a dock that is also kept above gets 20, not 3, and a desktop window
// keeps its desktop layer whatever its state, which the desktop filter in onScreenWindows() relies
// on.
int X11WindowServer::layerOf(const X11ClientWindow& w, const X11Atoms& a) {
    if (w.hasType(a._NET_WM_WINDOW_TYPE_DESKTOP))
        return kDesktopLayer;
    if (w.hasType(a._NET_WM_WINDOW_TYPE_NOTIFICATION))
        return kNotificationLayer;
    if (w.hasType(a._NET_WM_WINDOW_TYPE_DOCK))
        return kDockLayer;
    if (w.hasState(a._NET_WM_STATE_ABOVE))
        return kFloatingLayer;
    return 0;
}

std::optional<QList<WindowServerWindow>> X11WindowServer::onScreenWindows(bool excludeDesktopElements) {
    if (!m_conn)
        return std::nullopt;
    const auto snap = m_conn->clients(true);
    const X11Atoms& a = m_conn->atoms();
    const ProcFs proc;
    // A window's owner is named when the window is first listed with it: the name is kept for
    // as long as the window is listed with the same owner, so that a listing of unchanged
    // windows reads nothing under /proc.
    QHash<xcb_window_t, OwnerName> ownerNames;
    // Names looked up during this call, by process id. A failed lookup is stored too, so a process
    // with five windows is asked for its name at most once.
    QHash<qint32, std::optional<QString>> names;
    std::vector<std::optional<qint32>> owners;
    if (m_owners) {
        owners = m_owners(snap->windows);
        // Owners pair with windows by index, so a short answer is padded with "no owner" to keep
        // owners[i] in range.
        owners.resize(snap->windows.size());
    }
    QList<WindowServerWindow> out;
    for (size_t i = 0; i < snap->windows.size(); ++i) {
        const X11ClientWindow& w = snap->windows[i];
        const std::optional<qint32> owner = m_owners ? owners[i] : w.pid;
        // Minimized windows and those on other desktops are unmapped by the window manager.
        if (!w.mapped || w.isIconic())
            continue;
        const int layer = layerOf(w, a);
        if (excludeDesktopElements && layer == kDesktopLayer)
            continue;
        WindowServerWindow e;
        e.number = w.id;
        e.layer = layer;
        e.ownerPid = owner;
        if (owner) {
            const auto known = m_ownerNames.constFind(w.id);
            // The process id must match as well, since an X server can give a destroyed window's
            // id to another client.
            if (known != m_ownerNames.constEnd() && known->pid == *owner) {
                e.ownerName = known->name;
            } else {
                auto it = names.find(*owner);
                if (it == names.end())
                    it = names.insert(*owner, proc.processName(*owner));
                e.ownerName = *it;
            }
            // A missing name is not kept, so the next listing tries again.
            if (e.ownerName)
                ownerNames.insert(w.id, OwnerName{*owner, *e.ownerName});
        }
        if (w.hasGeometry)
            e.bounds = QRectF(w.frame);
        if (w.hasTitle)
            e.name = w.title;
        e.isOnScreen = true;
        out.append(e);
    }
    // Replacing the whole table forgets windows this listing skipped; one that was minimized has
    // its name looked up afresh when it returns.
    m_ownerNames = std::move(ownerNames);
    return out;
}

QList<DisplayID> X11WindowServer::activeDisplays() {
    QList<DisplayID> out;
    if (!m_conn)
        return out;
    for (const X11Display& d : X11Displays::read(*m_conn))
        out.append(d.id);
    return out;
}

DisplayID X11WindowServer::mainDisplayID() {
    if (!m_conn)
        return 0;
    for (const X11Display& d : X11Displays::read(*m_conn))
        if (d.isMain)
            return d.id;
    return 0;
}

// An id that matches no current display gives a null rectangle.
QRectF X11WindowServer::displayBounds(DisplayID display) {
    if (!m_conn)
        return {};
    for (const X11Display& d : X11Displays::read(*m_conn))
        if (d.id == display)
            return QRectF(d.frame);
    return {};
}

std::optional<QUuid> X11WindowServer::displayUUID(DisplayID display) {
    if (!m_conn)
        return std::nullopt;
    for (const X11Display& d : X11Displays::read(*m_conn))
        if (d.id == display)
            return d.uuid;
    return std::nullopt;
}

ReadHold X11WindowServer::holdDisplays() {
    return m_conn ? ReadHold(m_conn->holdMonitors()) : ReadHold();
}

bool X11WindowServer::isScreenCaptureAllowed() { return m_conn != nullptr; }

bool X11WindowServer::requestScreenCaptureAccess() { return isScreenCaptureAllowed(); }

QImage X11WindowServer::captureWindow(WindowNumber window, QSize pixelSize) {
    return m_capture ? m_capture(window, pixelSize) : QImage();
}

} // namespace zenspan
