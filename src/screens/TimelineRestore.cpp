/*
 * Swaps a workspace's saved windows for those of a snapshot, then switches to the workspace. Every
 * refusal returns before the first change, and what is needed from the old entries is collected
 * before they are deleted. The replacement is one synchronous stretch; only the final switch is
 * awaited.
 */
#include "screens/TimelineRestore.h"

#include "model/LaunchProfile.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/WindowIDCarryOver.h"
#include "model/Workspace.h"
#include "support/Clock.h"
#include "workspace/WorkspaceController.h"

namespace zenspan::TimelineRestore {

Outcome replaceWindows(Snapshot& snapshot, Workspace& workspace, WorkspaceController& controller,
                       SnapshotStore& store, const QDateTime& now) {
    if (controller.isBusy())
        return Outcome::busy;
    if (snapshot.isDeleted() || workspace.isDeleted() || snapshot.workspace() != &workspace)
        return Outcome::gone;
    // Undecodable data would read as "no windows" and wipe the saved layout: refuse it. A
    // snapshot that truly holds no windows decodes to an empty list and is restored.
    const auto decoded = WindowLayout::decodeList(snapshot.windowsData());
    if (!decoded)
        return Outcome::undecodable;
    const QList<WindowLayout>& windows = *decoded;

    // Layouts and sync IDs are copied out now, since the matching with the snapshot's windows
    // needs them and the entries are deleted below.
    QList<WindowIDCarryOver::Previous> previous;
    const QList<WindowEntry*> current = workspace.windowsInOrder();
    for (const WindowEntry* entry : current)
        previous.append({entry->layout(), entry->syncID()});
    const QList<std::optional<QUuid>> identities = WindowIDCarryOver::assignIDs(previous, windows);
    const QList<std::optional<QByteArray>> pictures = snapshot.thumbnails();

    QSet<QString> hadWindows;
    for (const WindowEntry* entry : current)
        hadWindows.insert(entry->bundleID());
    QSet<QString> hasWindows;
    for (const WindowLayout& window : windows)
        hasWindows.insert(window.bundleID);

    for (WindowEntry* entry : current)
        store.deleteWindowEntry(entry);
    // The index i picks the picture and identity and becomes the window's order; release() hands
    // the new entry to the workspace.
    for (qsizetype i = 0; i < windows.size(); ++i)
        workspace.addWindow(WorkspaceController::copySnapshotWindow(windows[i], int(i), pictures, identities).release());

    const QList<LaunchProfile*> profiles = workspace.launchProfiles();
    // With old windows of A and B, a snapshot of B and C, and profiles A, B and D, A is deleted, B
    // stays, D stays because it had no window, and C is added below.
    for (LaunchProfile* profile : profiles) {
        if (hadWindows.contains(profile->bundleID()) && !hasWindows.contains(profile->bundleID()))
            store.deleteLaunchProfile(profile);
    }
    // Called for each window, so an application with several windows is passed repeatedly. The
    // bundle ID stands in for an empty name.
    for (const WindowLayout& window : windows)
        workspace.appendLaunchProfile(window.bundleID, window.appName.isEmpty() ? window.bundleID : window.appName);
    // An Auto Save pass capturing now sees the change of updatedAt and drops its result.
    workspace.setUpdatedAt(now);
    (void)store.save();
    return Outcome::replaced;
}

QCoro::Task<void> restore(QPointer<Snapshot> snapshot, QPointer<Workspace> workspace,
                          QPointer<WorkspaceController> controller, QPointer<ModelContext> context) {
    if (!snapshot || !workspace || !controller || !context)
        co_return;
    SqliteSnapshotStore store(*context);
    const Outcome outcome = replaceWindows(*snapshot, *workspace, *controller, store, controller->clock().now());
    // The pointers are tested again because the replacement may have run code that destroyed
    // either object.
    if (outcome != Outcome::replaced || !workspace || !controller)
        co_return;
    co_await controller->switchTo(workspace.data());
}

} // namespace zenspan::TimelineRestore
