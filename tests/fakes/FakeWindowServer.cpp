/*
 * Answers window, display and capture queries from lists that the test fills. List reads, access
 * requests and captures are written to the call log before the outcome is decided, so refused ones
 * appear as well. Display queries are not logged.
 */
#include "fakes/FakeWindowServer.h"

namespace zenspan {

FakeWindowServer::FakeWindowServer(FakeCallLog* log) : m_log(log ? log : &m_ownLog) {}

WindowNumber FakeWindowServer::addWindow(const WindowServerWindow& window, bool desktopElement) {
    Entry e{window, desktopElement};
    // A number given by the caller is kept and leaves the counter alone; the first assigned one is
    // 100.
    if (e.window.number == 0)
        e.window.number = m_nextNumber++;
    m_windows.append(e);
    return e.window.number;
}

WindowNumber FakeWindowServer::addWindow(qint32 pid, const QRectF& bounds, const QString& ownerName) {
    WindowServerWindow w;
    w.layer = 0;
    w.ownerPid = pid;
    w.ownerName = ownerName;
    w.bounds = bounds;
    return addWindow(w);
}

void FakeWindowServer::addDisplay(DisplayID id, const QRectF& bounds, std::optional<QUuid> uuid) {
    m_displays.append(Display{id, bounds, uuid});
    // The first display becomes the main one unless setMainDisplay() already chose another.
    if (m_displays.size() == 1 && m_main == 0)
        m_main = id;
}

void FakeWindowServer::removeDisplay(DisplayID id) {
    for (int i = 0; i < m_displays.size(); ++i) {
        if (m_displays[i].id == id) {
            // The main display id stays as it was, even when this display held it.
            m_displays.removeAt(i);
            return;
        }
    }
}

std::optional<QList<WindowServerWindow>> FakeWindowServer::onScreenWindows(bool excludeDesktopElements) {
    m_log->add(excludeDesktopElements ? QStringLiteral("windows") : QStringLiteral("windows+desktop"));
    // No value means the list could not be read, which differs from an empty list of windows.
    if (!m_listReadable)
        return std::nullopt;
    QList<WindowServerWindow> out;
    for (const Entry& e : m_windows) {
        if (excludeDesktopElements && e.desktopElement)
            continue;
        if (e.window.isOnScreen)
            out.append(e.window);
    }
    return out;
}

QList<DisplayID> FakeWindowServer::activeDisplays() {
    QList<DisplayID> out;
    for (const Display& d : m_displays)
        out.append(d.id);
    return out;
}

DisplayID FakeWindowServer::mainDisplayID() {
    return m_main;
}

QRectF FakeWindowServer::displayBounds(DisplayID display) {
    for (const Display& d : m_displays) {
        if (d.id == display)
            return d.bounds;
    }
    return {};
}

std::optional<QUuid> FakeWindowServer::displayUUID(DisplayID display) {
    for (const Display& d : m_displays) {
        if (d.id == display)
            return d.uuid;
    }
    return std::nullopt;
}

bool FakeWindowServer::requestScreenCaptureAccess() {
    m_log->add(QStringLiteral("request capture access"));
    return m_captureAllowed;
}

QImage FakeWindowServer::captureWindow(WindowNumber window, QSize pixelSize) {
    m_log->add(QStringLiteral("capture %1 %2x%3").arg(window).arg(pixelSize.width()).arg(pixelSize.height()));
    // A refused permission, a window without a picture and an empty size all give a null image.
    if (!m_captureAllowed || !m_images.contains(window) || pixelSize.isEmpty())
        return {};
    return m_images.value(window).scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace zenspan
