#pragma once

#include "model/WindowState.h"
#include "services/LiveWindow.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace zenspan {

// Reads what the windows of certain applications show (browser tabs, terminal folders, a
// file-manager folder, an editor project) and shows it again. Providers are shared objects,
// used on the GUI thread.
class AppStateProvider {
public:
    virtual ~AppStateProvider() = default;

    // Whether this provider reads and reopens the content of that application.
    virtual bool handles(const QString& bundleID) const = 0;
    // Whether capture is expected to give a state for every window of a handled application.
    virtual bool everyWindowHasState() const = 0;
    // The content of `windows` (live windows of that application, in the caller's order): a
    // map from a window's position in the list to its state; windows without one are absent.
    // Never throws: every failure gives an empty map.
    virtual QCoro::Task<QHash<int, WindowState>> capture(QString bundleID, QList<LiveWindow> windows) = 0;
    // Shows `state` again in the application. A state of a kind this provider does not serve
    // is ignored. Throws the script runner's or the launch service's error.
    virtual QCoro::Task<> reopen(WindowState state, QString bundleID) = 0;
    // Whether reopening a state of that application starts a process of its own that shows
    // the content from the start: an application that does not run is then started by
    // reopening its saved content, never plainly first (that would add a window of its own).
    virtual bool startsWithContent(const QString& bundleID) const { return false; }

    // The first provider in list order that handles `bundleID`, or none.
    static AppStateProvider* provider(const QList<AppStateProvider*>& providers, const QString& bundleID);
    static AppStateProvider* provider(const QList<std::shared_ptr<AppStateProvider>>& providers,
                                      const QString& bundleID);
};

} // namespace zenspan
