#pragma once

#include "platform/AXElement.h"
#include "platform/PlatformWorkspace.h"
#include "services/LiveWindow.h"

#include <QList>
#include <QRectF>
#include <optional>

namespace zenspan {

// The only way to see and change other applications' windows. Every call is synchronous, runs
// on the main thread and reads the windows anew. Reads that fail give fewer windows; writes
// that fail report false or are ignored.
class WindowService {
public:
    virtual ~WindowService() = default;

    // Windows of all regular applications except this one, front to back, with the tabs of a
    // native tab group together. `includeTabs` reads every tab's own window by pressing the
    // tabs; without it the tabs are listed from the tab bar alone.
    virtual QList<LiveWindow> allWindows(bool includeTabs) = 0;
    // One application's windows in its own order.
    virtual QList<LiveWindow> windows(const RunningApplication& application, bool includeTabs) = 0;
    // Moves and resizes the window to `frame` (global top-left coordinates); true when it was
    // positioned.
    virtual bool setFrame(const LiveWindow& window, const QRectF& frame) = 0;
    virtual void raise(const LiveWindow& window) = 0;
    virtual void makeMain(const LiveWindow& window) = 0;
    virtual bool setMinimized(const LiveWindow& window, bool minimized) = 0;
    // Presses a button (a native tab's button, a menu item found by menuItem()).
    virtual void press(const AXElement& element) = 0;
    // The Accessibility element of the application with this process id, for menuItem();
    // none where the backing has no such element.
    virtual std::optional<AXElement> applicationElement(qint32 pid) { return std::nullopt; }
    // The item `item` of the menu-bar menu titled `menu` of an application element.
    virtual std::optional<AXElement> menuItem(const AXElement& application, const QString& menu,
                                              const QString& item) = 0;
    // Presses the window's close button; true when that succeeded.
    virtual bool close(const LiveWindow& window) = 0;
};

} // namespace zenspan
