#pragma once

#include "platform/PlatformWorkspace.h"
#include "platform/linux/ApplicationIdentity.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/IconTheme.h"
#include "platform/linux/ProcFs.h"
#include "platform/x11/X11Connection.h"

#include <QDBusConnection>
#include <QHash>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zenspan {

// The desktop's running applications on Linux/X11.
//
// - Running applications are the X11 clients (_NET_CLIENT_LIST) grouped by application identity
//   (ApplicationIdentityResolver), oldest first. An application's process id is the owner of its
//   first window, and stays so while that process still shows one of the application's windows.
//   An application is hidden when all of its windows are iconified, active when it owns
//   _NET_ACTIVE_WINDOW. Processes without a window are not listed.
// - Hiding iconifies all of the application's windows; unhiding restores them, then gives the
//   focus back to the window that had it.
// - Launch, terminate, hide, unhide and activate notifications follow the client list, the
//   windows' WM_STATE and _NET_ACTIVE_WINDOW (X events, coalesced into one read per turn of the
//   event loop), so they fire for changes made by anyone, hides and unhides of ours included.
// - Sleep and wake from logind's PrepareForSleep (system bus); lock and unlock from
//   org.freedesktop.ScreenSaver's ActiveChanged (session bus). Without those services the
//   notifications never come.
// - Installed applications, names and icons come from the XDG desktop entries; launching runs the
//   entry's Exec (DesktopLauncher).
class LinuxPlatformWorkspace final : public PlatformWorkspace {
    Q_OBJECT
public:
    // Without a connection (no X server) nothing runs as far as this backing can tell, while
    // installed applications and launching still work.
    explicit LinuxPlatformWorkspace(X11Connection* connection = X11Connection::shared(),
                                    DesktopEntries& entries = DesktopEntries::shared(),
                                    QObject* parent = nullptr);
    ~LinuxPlatformWorkspace() override;

    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> runningApplication(qint32 processIdentifier) const override;
    // A process of a listed application (one that shows its windows) belongs to it; any other
    // is looked up alone, as a window without hints of its own would be (the desktop entry
    // that launched it, the entry whose Exec runs its executable, else its process name).
    std::optional<QString> applicationOfProcess(qint32 processIdentifier) const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    qint32 currentProcessIdentifier() const override;
    std::optional<int> exitStatus(qint32 processIdentifier) const override;

    bool activate(qint32 processIdentifier) override;
    bool hide(qint32 processIdentifier) override;
    bool unhide(qint32 processIdentifier) override;

    std::optional<QUrl> urlForApplication(const QString& bundleIdentifier) const override;
    std::optional<ApplicationInfo> applicationInfo(const QUrl& applicationURL) const override;
    QIcon iconForApplication(const QUrl& applicationURL) const override;
    QIcon genericApplicationIcon() const override;

    QCoro::Task<OpenResult> openApplication(QUrl applicationURL, OpenConfiguration configuration) override;
    QCoro::Task<OpenResult> openURLs(QList<QUrl> urls, QUrl applicationURL, OpenConfiguration configuration) override;
    bool openURL(const QUrl& url) override;

    // The process id of the running application each window belongs to (in the order given):
    // what X11Accessibility takes as its WindowOwners, so that an application's windows are
    // found under the process id this list reports, whichever process shows them.
    std::vector<std::optional<qint32>> applicationPids(std::span<const X11ClientWindow> windows) const;

    // Listens for sleep and wake on `system` and for lock and unlock on `session` (the
    // constructor does so on the standard buses; tests add private ones).
    void listenForSessionSignals(QDBusConnection system, QDBusConnection session);

    // Reads the desktop now and sends the notifications for what changed since the last read.
    // Normally called from the X events; public for tests that want the notifications at once.
    void refresh();

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onScreenSaverActiveChanged(bool active);

private:
    struct App {
        QString key;  // identity's bundle identifier (fallback ones included)
        ApplicationIdentity identity;
        std::vector<const X11ClientWindow*> windows;  // oldest first
        qint32 pid = 0;
        bool hidden = false;
        bool active = false;
        bool regular = false;
        // What toRunning() made of it (read from /proc and the entry once per listing).
        mutable std::optional<RunningApplication> running;
    };
    struct State {
        std::shared_ptr<const X11ClientSnapshot> snapshot;
        std::vector<App> apps;  // oldest first
        QHash<xcb_window_t, int> appOfWindow;
        quint64 entriesGeneration = 0;
        // applicationPids() of the listing's own windows, worked out on first use.
        std::vector<std::optional<qint32>> owners;
        bool ownersKnown = false;
    };

    // The applications now; read again only when the X clients changed. Without `verify`,
    // only the events that have arrived are looked at (no round trip).
    const State& current(bool verify = true) const;
    const App* findApp(const State& state, qint32 pid) const;
    RunningApplication toRunning(const App& app) const;
    // Activates `window` and raises it (unless our raise of it is the latest request: `raised`),
    // and waits for the window manager.
    void bringForward(xcb_window_t window, bool raised = false);
    void scheduleRefresh();
    OpenResult open(const QUrl& applicationURL, const QList<QUrl>& items, const OpenConfiguration& configuration);

    X11Connection* m_conn;
    DesktopEntries& m_entries;
    // Application icons by the desktop's icon theme rules.
    std::shared_ptr<IconTheme> m_icons = IconTheme::shared();
    ProcFs m_proc;
    mutable State m_state;
    // What /proc told of each application's process, kept while the process is listed.
    struct Process {
        QString executablePath;
        QDateTime startTime;
    };
    mutable QHash<qint32, Process> m_processes;
    // The process id each application was first reported with, kept while it still fits.
    mutable QHash<QString, qint32> m_pidByKey;
    // What the notifications have told so far, by application key.
    QHash<QString, RunningApplication> m_notified;
    QString m_notifiedActive;
    int m_subscription = 0;
    bool m_refreshScheduled = false;
    std::optional<bool> m_sleeping;
    std::optional<bool> m_locked;
};

} // namespace zenspan
