#pragma once

#include "platform/AXElement.h"

#include <QRectF>
#include <QString>
#include <optional>

namespace zenspan {

// The identity of a listed window within one listing. `token` means something only together
// with `pid` and only for the listing that produced it.
struct WindowHandle {
    qint32 pid = 0;
    qint64 token = 0;
    // Absent only for a native tab listed without pressing it.
    std::optional<AXElement> element;
    // The tab-bar button of a native tab; absent for a window outside a tab group.
    std::optional<AXElement> tabButton;

    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

// The place of a window in a native tab group.
struct WindowTab {
    int group = 0;      // position of the group's window in its application's window list
    int index = 0;      // position of the tab's button in the tab bar
    int count = 0;      // number of tab buttons in the group
    bool isSelected = false;

    friend bool operator==(const WindowTab&, const WindowTab&) = default;
};

// One window of a running application as listed. Frames are in global coordinates: origin at
// the top-left corner of the primary display, y down, points.
struct LiveWindow {
    WindowHandle handle;
    QString bundleID;   // empty when the application has none
    QString appName;    // the bundle identifier when the application has no name
    QString title;      // empty when the window has none
    QRectF frame;
    bool isMinimized = false;
    bool isFullScreen = false;
    std::optional<QString> document; // file URL text
    std::optional<WindowTab> tab;    // present exactly for a tab of a group of two or more

    // Exact comparison of every field (frames without Qt's fuzziness).
    friend bool operator==(const LiveWindow& a, const LiveWindow& b);
};

// One ordinary (layer 0) window of the window server's on-screen list.
struct OnScreenWindow {
    qint32 pid = 0;
    QRectF bounds;

    friend bool operator==(const OnScreenWindow& a, const OnScreenWindow& b);
};

size_t qHash(const WindowHandle& h, size_t seed = 0) noexcept;
size_t qHash(const WindowTab& t, size_t seed = 0) noexcept;
size_t qHash(const LiveWindow& w, size_t seed = 0) noexcept;
size_t qHash(const OnScreenWindow& w, size_t seed = 0) noexcept;

} // namespace zenspan
