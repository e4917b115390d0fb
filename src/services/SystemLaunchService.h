#pragma once

#include "services/LaunchService.h"

namespace zenspan {

class PlatformWorkspace;

// The launch service over the desktop's running and installed applications. Keeps no state:
// every call asks the desktop afresh.
class SystemLaunchService final : public LaunchService {
public:
    explicit SystemLaunchService(PlatformWorkspace& workspace);

    QList<RunningApp> runningApps() override;
    QString applicationOf(qint32 pid) override;
    bool isInstalled(const QString& bundleID) override;
    QCoro::Task<RunningApp> launch(QString bundleID) override;
    void activate(qint32 pid) override;
    QCoro::Task<> open(QList<QUrl> items, QString bundleID) override;
    void unhide(qint32 pid) override;
    void hide(qint32 pid) override;
    QCoro::Task<> openApp(QString bundleID) override;
    std::optional<int> exitStatus(qint32 pid) override;
    QCoro::Task<> openNewWindow(QString bundleID) override;
    QCoro::Task<> launchInFolder(QString bundleID, QString folder, QStringList arguments) override;

private:
    PlatformWorkspace* m_workspace;
};

} // namespace zenspan
