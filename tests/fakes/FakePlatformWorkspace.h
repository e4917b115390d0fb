#pragma once

#include "platform/PlatformWorkspace.h"

#include <QHash>
#include <QSet>

namespace zenspan {

// An in-memory desktop: a list of running applications, a table of installed ones, and a record
// of every request. Launching an installed application adds it to the running list (with a new
// process id) and emits didLaunchApplication, as the real desktop would.
class FakePlatformWorkspace : public PlatformWorkspace {
    Q_OBJECT
public:
    struct OpenRequest {
        QList<QUrl> urls; // empty for openApplication
        QUrl applicationURL;
        OpenConfiguration configuration;
        bool withItems = false; // openURLs (also with an empty list) rather than openApplication
    };

    explicit FakePlatformWorkspace(QObject* parent = nullptr);

    // --- setting up ---
    // Adds (or replaces, by process id) a running application; emits nothing.
    void addRunning(const RunningApplication& application);
    // Adds a regular running application and returns it.
    RunningApplication addRunning(qint32 pid, const QString& bundleIdentifier, const QString& name = {},
                                  bool hidden = false);
    void removeRunning(qint32 pid);
    // Makes `bundleIdentifier` installed, with a desktop entry under /usr/share/applications.
    QUrl install(const QString& bundleIdentifier, const QString& name = {});
    void uninstall(const QString& bundleIdentifier);
    void setCurrentProcessIdentifier(qint32 pid) { m_ownPid = pid; }
    void setFrontmost(std::optional<qint32> pid) { m_frontPid = pid; }
    // Opening this application (or items with it) fails with `errorText`.
    void failOpening(const QString& bundleIdentifier, const QString& errorText = QStringLiteral("failed"));
    // The application started by openApplication/openURLs gets this name (empty by default:
    // the installed entry's name).
    void setLaunchedName(const QString& bundleIdentifier, const QString& name);
    // openURL() answers this.
    void setOpenURLResult(bool ok) { m_openURLResult = ok; }
    qint32 nextProcessIdentifier() const { return m_nextPid; }

    // --- notifications, as the desktop would send them ---
    void simulateLaunch(const RunningApplication& application);
    void simulateTerminate(qint32 pid);
    void simulateHide(qint32 pid);
    void simulateUnhide(qint32 pid);
    void simulateActivate(qint32 pid);

    // --- what was asked ---
    const QList<OpenRequest>& openRequests() const { return m_openRequests; }
    const QList<QUrl>& openedURLs() const { return m_openedURLs; }
    const QList<qint32>& activated() const { return m_activated; }
    const QList<qint32>& hidden() const { return m_hiddenCalls; }
    // Hide requests for the process are taken and change nothing (a tiling window manager).
    void ignoreHide(qint32 pid) { m_ignoresHide.insert(pid); }
    const QList<qint32>& unhidden() const { return m_unhiddenCalls; }

    // PlatformWorkspace
    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> runningApplication(qint32 processIdentifier) const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    qint32 currentProcessIdentifier() const override { return m_ownPid; }
    std::optional<int> exitStatus(qint32 processIdentifier) const override {
        const auto found = exited.constFind(processIdentifier);
        return found == exited.cend() ? std::nullopt : std::optional<int>(*found);
    }
    // Process id -> exit status of the started processes that have ended.
    QHash<qint32, int> exited;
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

private:
    int indexOf(qint32 pid) const;
    OpenResult start(const QUrl& applicationURL);

    QList<RunningApplication> m_running;
    QHash<QString, ApplicationInfo> m_installed; // by bundle identifier
    QHash<QString, QString> m_failures;
    QHash<QString, QString> m_launchedNames;
    QList<OpenRequest> m_openRequests;
    QList<QUrl> m_openedURLs;
    QList<qint32> m_activated, m_hiddenCalls, m_unhiddenCalls;
    QSet<qint32> m_ignoresHide;
    qint32 m_ownPid = 1;
    qint32 m_nextPid = 5000;
    std::optional<qint32> m_frontPid;
    bool m_openURLResult = true;
};

} // namespace zenspan
