#pragma once

#include "platform/Accessibility.h"
#include "platform/PlatformWorkspace.h"
#include "platform/WindowServer.h"
#include "services/WindowService.h"
#include "support/Clock.h"

namespace zenspan {

// The window service over Accessibility. Keeps no state besides its time-out: every call reads
// the other applications anew.
class AXWindowService final : public WindowService {
public:
    AXWindowService(Accessibility& accessibility, PlatformWorkspace& workspace, WindowServer& windowServer,
                    Clock& clock, float messagingTimeout = 0.5f);

    // How long one call on an application may wait for it (seconds).
    float messagingTimeout() const { return m_messagingTimeout; }

    QList<LiveWindow> allWindows(bool includeTabs) override;
    QList<LiveWindow> windows(const RunningApplication& application, bool includeTabs) override;
    bool setFrame(const LiveWindow& window, const QRectF& frame) override;
    void raise(const LiveWindow& window) override;
    void makeMain(const LiveWindow& window) override;
    bool setMinimized(const LiveWindow& window, bool minimized) override;
    void press(const AXElement& element) override;
    std::optional<AXElement> applicationElement(qint32 pid) override;
    std::optional<AXElement> menuItem(const AXElement& application, const QString& menu,
                                      const QString& item) override;
    bool close(const LiveWindow& window) override;

    // The layer-0 windows of the on-screen list, front to back.
    QList<OnScreenWindow> onScreenWindows();
    // Puts `windows` in the front-to-back order of `onScreen`: each on-screen window places the
    // first unplaced window of its process whose frame lies within 1 point of its bounds; the
    // windows never placed follow in their order.
    static QList<LiveWindow> orderFrontToBack(const QList<LiveWindow>& windows, const QList<OnScreenWindow>& onScreen);
    // Emits every tab group's entries together, sorted by tab index, where its first entry stands.
    static QList<LiveWindow> gatherTabGroups(const QList<LiveWindow>& ordered);

private:
    std::optional<QRectF> frameOf(const AXElement& window);
    bool isStandardWindow(const AXElement& window);
    // The frame of a window that counts as a standard window, with whether it is minimized; none
    // for another window.
    std::optional<QRectF> standardFrame(const AXElement& window, bool& minimized);
    QList<AXElement> tabButtons(const AXElement& window);
    int selectedTab(const QList<AXElement>& buttons);
    LiveWindow entry(const RunningApplication& app, const AXElement& window, qint64 token,
                     std::optional<AXElement> tabButton, std::optional<WindowTab> tab);
    // The same, for a window whose frame and minimized state were just read.
    LiveWindow entry(const RunningApplication& app, const AXElement& window, qint64 token,
                     std::optional<AXElement> tabButton, std::optional<WindowTab> tab, const QRectF& frame,
                     bool minimized);

    Accessibility& m_ax;
    PlatformWorkspace& m_workspace;
    WindowServer& m_windowServer;
    Clock& m_clock;
    float m_messagingTimeout;
};

} // namespace zenspan
