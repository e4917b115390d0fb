#pragma once

#include "platform/Accessibility.h"
#include "platform/PlatformWorkspace.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace zenspan {

// Turns what happens to other applications and their windows into three callbacks: something
// changed in an application, an application launched, an application quit. Listens to the
// workspace's application notifications and attaches a window observer to every regular
// application. Starts listening when made; stops only when destroyed.
class AppActivityMonitor {
public:
    AppActivityMonitor(PlatformWorkspace& workspace, Accessibility& accessibility);
    ~AppActivityMonitor();
    AppActivityMonitor(const AppActivityMonitor&) = delete;
    AppActivityMonitor& operator=(const AppActivityMonitor&) = delete;

    // Something changed in the application with this bundle identifier.
    std::function<void(const QString& bundleID)> onChange;
    std::function<void(const RunningApplication& application)> onLaunch;
    // The application with this bundle identifier quit.
    std::function<void(const QString& bundleID)> onQuit;

    // The applications being observed now, by process id.
    bool isObserving(qint32 pid) const { return m_observers.count(pid) > 0; }
    QString bundleID(qint32 pid) const { return m_bundleIDs.value(pid); }

private:
    enum class Event { Launched, Terminated, Hidden, Unhidden, Activated };
    void handle(Event event, const RunningApplication& application);
    void attach(const RunningApplication& application);
    void windowChanged(qint32 pid);

    PlatformWorkspace& m_workspace;
    Accessibility& m_ax;
    std::map<qint32, std::unique_ptr<AXObserver>> m_observers;
    QHash<qint32, QString> m_bundleIDs;
    QList<QMetaObject::Connection> m_workspaceObservers;
};

} // namespace zenspan
