#pragma once

#include "fakes/FakeCallLog.h"
#include "platform/WindowServer.h"

#include <QHash>
#include <QList>

namespace zenspan {

// An in-memory window server: an on-screen list (front to back, with desktop elements marked),
// displays with bounds and UUIDs, and window pictures. Logs "windows", "capture <n> <w>x<h>".
class FakeWindowServer : public WindowServer {
public:
    explicit FakeWindowServer(FakeCallLog* log = nullptr);

    FakeCallLog& log() { return *m_log; }

    // --- on-screen list ---
    // Appends a window behind the others; returns its number (assigned when 0).
    WindowNumber addWindow(const WindowServerWindow& window, bool desktopElement = false);
    // Appends an ordinary (layer 0) window of `pid` with these bounds; its number is assigned.
    WindowNumber addWindow(qint32 pid, const QRectF& bounds, const QString& ownerName = QStringLiteral("App"));
    void clearWindows() { m_windows.clear(); }
    // The list cannot be read.
    void setListReadable(bool readable) { m_listReadable = readable; }

    // --- displays ---
    void addDisplay(DisplayID id, const QRectF& bounds, std::optional<QUuid> uuid = std::nullopt);
    void removeDisplay(DisplayID id);
    void setMainDisplay(DisplayID id) { m_main = id; }

    // --- capture ---
    void setScreenCaptureAllowed(bool allowed) { m_captureAllowed = allowed; }
    // captureWindow() of this window gives `image` scaled to the asked size.
    void setWindowImage(WindowNumber window, const QImage& image) { m_images.insert(window, image); }

    // WindowServer
    std::optional<QList<WindowServerWindow>> onScreenWindows(bool excludeDesktopElements) override;
    QList<DisplayID> activeDisplays() override;
    DisplayID mainDisplayID() override;
    QRectF displayBounds(DisplayID display) override;
    std::optional<QUuid> displayUUID(DisplayID display) override;
    bool isScreenCaptureAllowed() override { return m_captureAllowed; }
    bool requestScreenCaptureAccess() override;
    QImage captureWindow(WindowNumber window, QSize pixelSize) override;

private:
    struct Entry {
        WindowServerWindow window;
        bool desktopElement = false;
    };
    struct Display {
        DisplayID id;
        QRectF bounds;
        std::optional<QUuid> uuid;
    };
    FakeCallLog m_ownLog;
    FakeCallLog* m_log;
    QList<Entry> m_windows;
    QList<Display> m_displays;
    QHash<WindowNumber, QImage> m_images;
    WindowNumber m_nextNumber = 100;
    DisplayID m_main = 0;
    bool m_listReadable = true;
    bool m_captureAllowed = true;
};

} // namespace zenspan
