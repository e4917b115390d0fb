#pragma once

#include "services/AppStateProvider.h"
#include "services/LaunchService.h"
#include "services/ScriptRunner.h"

#include <QRectF>
#include <QStringList>
#include <memory>

namespace zenspan {

// Reads and reopens the tabs of Safari- and Chromium-family browser windows through scripts.
// The desktop's own browsers (their Linux ids in the table of well-known applications) have no
// scripting bridge: their tabs are not read, and, given a launch service, reopening hands the
// addresses to the browser, which opens them as tabs.
class BrowserStateProvider final : public AppStateProvider {
public:
    explicit BrowserStateProvider(std::shared_ptr<ScriptRunner> runner, bool everyWindowHasState = true,
                                  std::shared_ptr<LaunchService> launch = {});

    bool handles(const QString& bundleID) const override;
    bool everyWindowHasState() const override { return m_everyWindowHasState; }
    QCoro::Task<QHash<int, WindowState>> capture(QString bundleID, QList<LiveWindow> windows) override;
    // Opens a new window with the state's tabs. A state without addresses opens nothing.
    QCoro::Task<> reopen(WindowState state, QString bundleID) override;

    // Makes the browser window nearest to `frame` show exactly `urls`, in order. An empty list
    // changes nothing (it would close every tab of the user's window). Throws the runner's
    // error, among them `failed` with "window not found".
    QCoro::Task<> updateTabs(QString bundleID, QStringList urls, QRectF frame);

    ScriptRunner& runner() const { return *m_runner; }

private:
    std::shared_ptr<ScriptRunner> m_runner;
    bool m_everyWindowHasState;
    std::shared_ptr<LaunchService> m_launch;
};

} // namespace zenspan
