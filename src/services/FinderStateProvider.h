#pragma once

#include "platform/FileManagerWindows.h"
#include "services/AppStateProvider.h"
#include "services/LaunchService.h"
#include "services/ScriptRunner.h"

#include <functional>
#include <memory>

namespace zenspan {

// Reads and reopens the folder of file-manager windows. Finder is read through its script;
// every other file manager of the desktop through the session bus's file-manager service,
// whose windows are joined to the listed ones by their object path. Reopening opens the folder
// through that service when the program offering it is the saved application, else through the
// launch service with that application.
class FinderStateProvider final : public AppStateProvider {
public:
    // The object path a listed window carries; none when it carries none.
    using WindowObjectPath = std::function<std::optional<QString>(const LiveWindow& window)>;

    FinderStateProvider(std::shared_ptr<ScriptRunner> runner, std::shared_ptr<LaunchService> launch,
                        std::shared_ptr<FileManagerWindows> fileManager = {}, WindowObjectPath objectPath = {});

    bool handles(const QString& bundleID) const override;
    bool everyWindowHasState() const override { return true; }
    QCoro::Task<QHash<int, WindowState>> capture(QString bundleID, QList<LiveWindow> windows) override;
    QCoro::Task<> reopen(WindowState state, QString bundleID) override;

    // Finder, read through its script.
    static bool isScripted(const QString& bundleID);

private:
    std::shared_ptr<ScriptRunner> m_runner;
    std::shared_ptr<LaunchService> m_launch;
    std::shared_ptr<FileManagerWindows> m_fileManager;
    WindowObjectPath m_objectPath;
};

} // namespace zenspan
