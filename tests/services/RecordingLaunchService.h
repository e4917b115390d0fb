#pragma once

#include "services/LaunchService.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <utility>

namespace zenspan {

// A launch service for the services' tests: every application is installed, what `running`
// lists runs (nothing unless a test says), and what is asked to open is kept, with the
// application it was handed to.
class RecordingLaunchService final : public LaunchService {
public:
    QList<RunningApp> running;
    QList<std::pair<QList<QUrl>, QString>> opened;
    QList<RunningApp> runningApps() override { return running; }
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
