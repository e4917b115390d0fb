#pragma once

// Launch services for tests that run the real one with a changed answer or two. Header-only: the
// test kit itself links only the platform layer, and these sit on the services above it.

#include "services/SystemLaunchService.h"

#include <QSet>

#include <utility>

namespace zenspan::testkit {

// Hands every call to the real launch service, `inner`.
class ForwardingLaunchService : public LaunchService {
public:
    explicit ForwardingLaunchService(PlatformWorkspace& workspace) : inner(workspace) {}

    QList<RunningApp> runningApps() override { return inner.runningApps(); }
    bool isInstalled(const QString& bundleID) override { return inner.isInstalled(bundleID); }
    QCoro::Task<RunningApp> launch(QString bundleID) override { return inner.launch(bundleID); }
    void activate(qint32 pid) override { inner.activate(pid); }
    QCoro::Task<> open(QList<QUrl> items, QString bundleID) override { return inner.open(items, bundleID); }
    void unhide(qint32 pid) override { inner.unhide(pid); }
    void hide(qint32 pid) override { inner.hide(pid); }
    QCoro::Task<> openApp(QString bundleID) override { return inner.openApp(bundleID); }
    QCoro::Task<> openNewWindow(QString bundleID) override { return inner.openNewWindow(bundleID); }
    std::optional<int> exitStatus(qint32 pid) override { return inner.exitStatus(pid); }
    QCoro::Task<> launchInFolder(QString bundleID, QString folder, QStringList arguments) override {
        return inner.launchInFolder(bundleID, folder, arguments);
    }

    SystemLaunchService inner;
};

// The real launch service, listing only the applications whose identifier starts with `prefix`:
// those of this run, and all a switch may launch, unhide and hide. Nothing else of the desktop
// the run shares is touched.
class ScopedLaunchService final : public ForwardingLaunchService {
public:
    ScopedLaunchService(PlatformWorkspace& workspace, QString prefix)
        : ForwardingLaunchService(workspace), prefix(std::move(prefix)) {}

    QList<RunningApp> runningApps() override {
        QList<RunningApp> mine;
        for (const RunningApp& app : inner.runningApps())
            if (app.bundleID.startsWith(prefix) || alsoListed.contains(app.bundleID))
                mine.append(app);
        return mine;
    }

    QString prefix;
    // Installed applications the run starts itself (listed whatever their identifier).
    QSet<QString> alsoListed;
};

} // namespace zenspan::testkit
