#pragma once

#include "model/DisplayInfo.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace zenspan {

class Workspace;
class WindowEntry;

// What the services use of the restore and switching layer above them: the workspace
// controller's busy state and its restore of saved windows, and the workspace's display rules.
// That layer implements it over its controller and display functions; tests use fakes.
class RestoreServices {
public:
    virtual ~RestoreServices() = default;

    // True while a switch, a restore of saved windows or another window operation runs.
    virtual bool isBusy() const = 0;
    // Restores the given saved windows of `workspace` onto their displays and positions; does
    // nothing while busy or for an empty list. Failures are reported by the controller itself.
    virtual QCoro::Task<void> restoreWindows(QList<WindowEntry*> windows, Workspace* workspace) = 0;

    // The displays of `displays`, in order, with no counterpart in `reference` (same UUID, or
    // same name and size).
    virtual QList<DisplayInfo> unmatchedDisplays(const QList<DisplayInfo>& reference,
                                                 const QList<DisplayInfo>& displays) const = 0;
    // Whether the displays must be kept awake for the active workspace (none: false).
    virtual bool shouldKeepDisplaysAwake(const Workspace* workspace, const QList<DisplayInfo>& displays,
                                         bool enabled) const = 0;
    // The workspace's saved windows that belong on `display` (exactly or by match) when the
    // displays `among` (`display` one of them) are connected, by order.
    virtual QList<WindowEntry*> windowsResolvingTo(const Workspace& workspace, const DisplayInfo& display,
                                                   const QList<DisplayInfo>& among) const = 0;
};

} // namespace zenspan
