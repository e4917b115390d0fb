#pragma once

#include "services/LaunchService.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <utility>

namespace zenspan {

// A launch service for the services' tests: every application is installed, what `running`
// (and `processes`) lists runs (nothing unless a test says), and what is asked to open is kept, with the
// application it was handed to.
class RecordingLaunchService final : public LaunchService {
public:
    QList<RunningApp> running;
    // Processes without a window -> their application.
    QHash<qint32, QString> processes;
    QList<std::pair<QList<QUrl>, QString>> opened;
    QList<RunningApp> runningApps() override { return running; }
    QString applicationOf(qint32 pid) override {
        const QString owner = LaunchService::applicationOf(pid);
        return owner.isEmpty() ? processes.value(pid) : owner;
    }
    bool isInstalled(const QString&) override { return true; }
    QCoro::Task<RunningApp> launch(QString id) override { co_return RunningApp{1, id, id, false}; }
    void activate(qint32) override {}
    QCoro::Task<> open(QList<QUrl> items, QString id) override {
        opened.append({items, id});
        co_return;
    }
    void unhide(qint32) override {}
    void hide(qint32) override {}
    QCoro::Task<> openApp(QString) override { co_return; }
};

} // namespace zenspan
