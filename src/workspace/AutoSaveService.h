#pragma once

#include "platform/PlatformWorkspace.h"
#include "support/Cancellation.h"
#include "support/Clock.h"
#include "support/Coroutines.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

class Accessibility;
class AppActivityMonitor;
class AppState;
class ModelContainer;
class ModelContext;
class SnapshotStore;
class WorkspaceController;
class Workspace;

// Keeps the active workspace's saved layout up to date while the user works and records each
// change in its timeline. Driven by its own application activity monitor (a window of one of
// the workspace's applications changed: a pass 2 s after the last change; a launch: maybe add
// the application to the workspace) and by a check loop every autoSaveCheckInterval seconds
// (for content that changes without any event). A pass waits while a switch holds the busy
// state and for 5 s after it, then lets Auto Save's capture decide and write, then refreshes
// the window pictures. One instance for the life of the process; GUI thread only.
//
// - At most one debounce or retry task is pending; a new one cancels the one before, and a
//   task that ends empties the slot only while the slot still holds that task itself, so a
//   retry a pass just scheduled stays cancellable and keeps the check loop quiet.
// - The check loop ends when the service is destroyed.
// - Under constant change (a clock in a title, a window moved again and again) the settle wait
//   would restart for ever: a pass runs at the latest one check interval after the first
//   change that no pass has started on yet, however many changes follow.
// - At most one pass runs at a time: a pass asked for while one runs is folded into a single
//   follow-up pass that starts when the running one ends.
// - A write that fails (a full disk, a store that cannot save) is shown to the user through the
//   controller's alert, once per run of failures: the next failure alerts again only after a
//   write went through.
class AutoSaveService : public QObject {
    Q_OBJECT
public:
    // How long window changes must stay quiet before a pass runs.
    static constexpr std::chrono::seconds settleDelay{2};
    // An application name longer than this (UTF-16 units) is cut: it comes from outside.
    static constexpr qsizetype maxAppNameLength = 256;

    // Creates the monitor (listening at once) over `workspace` and `accessibility`, and starts
    // the check loop. Every wait runs on `clock`. The other objects must outlive the service.
    AutoSaveService(AppState& appState, WorkspaceController& controller, ModelContainer& container,
                    PlatformWorkspace& workspace, Accessibility& accessibility, Clock& clock,
                    QObject* parent = nullptr);
    ~AutoSaveService() override;

    AppState& appState() const { return m_appState; }
    WorkspaceController& controller() const { return m_controller; }
    AppActivityMonitor& monitor() const { return *m_monitor; }

    // The monitor's three callbacks.
    void appChanged(const QString& bundleID);
    void appLaunched(const RunningApplication& application);
    void appQuit(const QString& bundleID);

    // The workspace named by AppState's activeWorkspaceID, or null (also when the store
    // cannot be read).
    Workspace* activeWorkspace() const;

    // One pass. Never fails.
    QCoro::Task<void> checkAndSave();

    // Applications that quit and have not launched since (memory only).
    const QSet<QString>& quitApps() const { return m_quitApps; }
    // A debounce or retry task is scheduled.
    bool hasPendingTask() const { return !m_pending.isEmpty(); }
    // A pass is under way.
    bool isPassRunning() const { return m_passRunning; }
    // The last write failed and no write went through since.
    bool isFailing() const { return m_failing; }

    // The store every write goes through, made anew for each write over the main context
    // (the store over that context by default).
    using StoreFactory = std::function<std::unique_ptr<SnapshotStore>(ModelContext&)>;
    void setStoreFactory(StoreFactory factory) { m_storeFactory = std::move(factory); }
    // Called after the alert of a new run of failures is set: the alert is shown in the main
    // window, which may be closed.
    std::function<void()> onSaveFailed;

private:
    // Puts a task in the pending slot that waits `delay`, then runs a pass.
    void schedulePass(Duration delay);
    QCoro::Task<void> runPass();
    static QCoro::Task<void> checkLoop(QPointer<AutoSaveService> self, Clock& clock, CancelToken token);
    QString displayName(const RunningApplication& application) const;
    std::unique_ptr<SnapshotStore> makeStore(ModelContext& context) const;
    // Notes how a write ended; the first failure of a run sets the controller's alert.
    void writeSucceeded() { m_failing = false; }
    void writeFailed(const QString& workspaceName, const QString& reason);

    AppState& m_appState;
    WorkspaceController& m_controller;
    ModelContainer& m_container;
    PlatformWorkspace& m_workspace;
    Clock& m_clock;
    std::unique_ptr<AppActivityMonitor> m_monitor;
    TaskSlot m_pending;
    // When the pending task's pass is due, and when its wait ends (none once the pass runs).
    Clock::Instant m_passDueAt{};
    std::optional<Clock::Instant> m_waitEndsAt;
    CancelToken m_loopToken;
    QSet<QString> m_quitApps;
    bool m_passRunning = false;
    bool m_passRequested = false;
    bool m_failing = false;
    StoreFactory m_storeFactory;
    // When the first change that no pass has started on since came in.
    std::optional<Clock::Instant> m_firstUnsavedChange;
};

} // namespace zenspan
