#include "screens/DetailHeaderModel.h"

#include "services/AppVolumeService.h"

#include "widgets/RelativeDateText.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/Workspace.h"
#include "model/WorkspaceOrdering.h"
#include "support/Localization.h"

#include <QMetaObject>
#include <QPointer>

namespace zenspan::DetailHeaderModel {

Action action(bool isActive, bool anyWorkspaceActive, bool controllerBusy) {
    Action a;
    a.enabled = !controllerBusy;
    if (isActive) {
        a.kind = ActionKind::turnOff;
        a.title = localized("Turn Off");
        a.look = HoverButtonStyle::Look::bordered;
        a.help = localized("No workspace is active: windows stay as they are; Auto Save, statistics and app volumes stop");
        return a;
    }
    a.kind = anyWorkspaceActive ? ActionKind::switchTo : ActionKind::turnOn;
    a.title = anyWorkspaceActive ? localized("Switch") : localized("Turn On");
    a.look = HoverButtonStyle::Look::prominent;
    a.help = localized("Arrange this workspace's windows and hide other apps");
    return a;
}

QString countPart(int windowCount, int displayCount) {
    if (windowCount == 0)
        return localized("Apps only");
    //: Detail header: %n saved windows on %1 (the counted displays)
    return localized("%n window(s) on %1", nullptr, windowCount).arg(localized("%n display(s)", nullptr, displayCount));
}

QString subtitle(bool isActive, int windowCount, int displayCount, const QDateTime& updatedAt,
                 const QDateTime& now) {
    const QString separator = QStringLiteral(" · ");
    //: Detail header: when the saved layout was last edited, e.g. "updated 5 minutes ago"
    const QString updated = localized("updated %1").arg(RelativeDateText::named(updatedAt, now));
    const QString tail = countPart(windowCount, displayCount) + separator + updated;
    return isActive ? localized("Active now") + separator + tail : tail;
}

QString deleteTitle(const QString& name) {
    //: Delete confirmation title; %1 is the workspace's name
    return localized("Delete “%1”?").arg(name);
}

void deleteWorkspace(Workspace& workspace, AppState& appState, ModelContext& context,
                     const std::function<void()>& onDelete, AppVolumeService* volumes) {
    const QUuid id = workspace.id();
    QPointer<Workspace> target = &workspace;
    QPointer<ModelContext> store = &context;
    if (onDelete)
        onDelete();
    if (appState.activeWorkspaceID() == id) {
        appState.setActiveWorkspaceID(std::nullopt);
        if (volumes)
            volumes->apply({});
    }
    // The store work runs one turn later, after the main window has moved on from the
    // workspace; by then it may be gone (deleted elsewhere, or its context closed).
    QMetaObject::invokeMethod(
        &context,
        [target, store, id] {
            if (!target || !store || target->isDeleted() || target->modelContext() != store)
                return;
            SqliteSnapshotStore snapshots(*store);
            snapshots.deleteWorkspace(target);
            if (auto fetched = snapshots.workspacesBySortIndex(); fetched.ok()) {
                QList<Workspace*> remaining;
                for (Workspace* w : fetched.value()) {
                    if (w->id() != id)
                        remaining.append(w);
                }
                WorkspaceOrdering::separateCollisions(remaining);
            }
            // A failed save leaves the deletion pending; the next save stores it.
            (void)snapshots.save();
        },
        Qt::QueuedConnection);
}

} // namespace zenspan::DetailHeaderModel
