/*
 * Keeps time statistics in the model: an ActivityRecord for each session in a workspace, and
 * AppUsage rows for the time applications spend in front during it. Session, focus and pause
 * handlers meet in startSession() and endSession(); a session runs only while no pause reason is
 * set and a workspace is active. Focus time is added to the rows by flushFocus(), which needs the
 * session still open, so it comes before any step that closes the session or replaces the focus. A
 * periodic checkpoint saves progress in between.
 */
#include "statistics/ActivityRecorder.h"

#include "model/ActivityRecord.h"
#include "model/AppState.h"
#include "model/AppUsage.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "platform/PlatformWorkspace.h"
#include "platform/SessionMonitor.h"
#include "statistics/AppUsageMath.h"
#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Logging.h"

#include <QHash>

namespace zenspan {

namespace {

// The guarded pointer does not keep the recorder alive, and it may be destroyed during the sleep,
// so both it and the token are checked again before the step. The clock is held by reference and
// must outlive the loop.
QCoro::Task<void> checkpointLoop(QPointer<ActivityRecorder> self, Clock& clock, CancelToken token,
                                 std::function<void(ActivityRecorder&)> step) {
    while (!token.isCancelled()) {
        co_await clock.sleep(std::chrono::seconds(ActivityRecorder::checkpointSeconds), token);
        if (!self || token.isCancelled())
            co_return;
        step(*self);
    }
}

} // namespace

ActivityRecorder::ActivityRecorder(AppState& appState, ModelContainer& container, Sources sources, Clock& clock,
                                   QObject* parent)
    : QObject(parent), m_appState(appState), m_container(container), m_sources(std::move(sources)),
      m_clock(clock) {
    setObjectName(QStringLiteral("activityRecorder"));
    // Direct connections: each handler runs before the signal's sender goes on (the backing lets
    // the system sleep only after willSleep returns).
    if (SessionMonitor* session = m_sources.session) {
        connect(session, &SessionMonitor::willSleep, this, [this] { pause(asleep); });
        connect(session, &SessionMonitor::didWake, this, &ActivityRecorder::woke);
        connect(session, &SessionMonitor::screensDidSleep, this, [this] { pause(screensAsleep); });
        connect(session, &SessionMonitor::screensDidWake, this, [this] { resume(screensAsleep); });
        connect(session, &SessionMonitor::screenDidLock, this, [this] { pause(locked); });
        connect(session, &SessionMonitor::screenDidUnlock, this, [this] { resume(locked); });
    }
    if (PlatformWorkspace* workspace = m_sources.workspace)
        connect(workspace, &PlatformWorkspace::didActivateApplication, this, &ActivityRecorder::focusChanged);

    // This has to come before startSession(): a new record starts with its end equal to its start
    // and would be taken for a short one.
    removeShortRecords();
    // A change of the active workspace is handled after it, from the event loop.
    connect(&m_appState, &AppState::activeWorkspaceIDChanged, this, &ActivityRecorder::activeWorkspaceChanged,
            Qt::QueuedConnection);
    startSession();

    // Writing the end at each checkpoint means that a crash costs only the time since the last
    // successful save.
    detach(checkpointLoop(QPointer<ActivityRecorder>(this), m_clock, m_checkpoint, [](ActivityRecorder& self) {
        self.flushFocus();
        if (self.m_current)
            self.m_current->setEnd(self.sessionNow());
        self.save();
    }));
}

// Stops the loop only; an open session is closed by applicationWillTerminate().
ActivityRecorder::~ActivityRecorder() { m_checkpoint.cancel(); }

ModelContext* ActivityRecorder::context() const { return m_container.mainContext(); }

Calendar ActivityRecorder::calendar() const {
    return m_sources.calendar ? m_sources.calendar() : Calendar::current();
}

// The wall time of the session's start plus the monotonic time since. If the system clock is set
// back an hour five minutes after a start at 10:00, this still gives 10:05, so durations are not
// distorted.
QDateTime ActivityRecorder::sessionNow() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonicNow() - m_sessionStart.monotonic);
    return m_sessionStart.wall.addMSecs(std::max<qint64>(0, elapsed.count()));
}

ActivityRecord* ActivityRecorder::currentRecord() const { return m_current.data(); }

std::optional<QString> ActivityRecorder::focusedBundleID() const {
    if (!m_focus)
        return std::nullopt;
    return m_focus->bundleID;
}

void ActivityRecorder::applicationWillTerminate() { endSession(); }

void ActivityRecorder::activeWorkspaceChanged() {
    // The order matters: the old session's time goes to the workspace stored in its record, and
    // startSession() does nothing while a record is open.
    endSession();
    startSession();
}

void ActivityRecorder::save() {
    auto result = context()->save();
    if (!result.ok())
        qCWarning(lcStatistics) << "Saving the time statistics failed; kept for the next save";
}

void ActivityRecorder::startSession() {
    // These guards let resume(), woke() and a workspace change call this freely; a second call
    // does not open a second record.
    if (m_pauseReasons != 0 || m_current)
        return;
    const std::optional<QUuid> workspaceID = m_appState.activeWorkspaceID();
    if (!workspaceID)
        return;
    const QDateTime start = m_clock.now();
    // Both clocks are read at the start because sessionNow() measures from this pair.
    m_sessionStart = {start, m_clock.monotonicNow()};
    auto* record = new ActivityRecord(*workspaceID, start, start);
    context()->insert(record);
    m_current = record;
    // Comes last, since it needs the open record and takes its starting time from sessionNow().
    startFocus();
}

void ActivityRecorder::endSession() {
    // Must run while m_current is still set, otherwise the pending focus time would be skipped.
    flushFocus();
    m_focus.reset();
    if (!m_current)
        return;
    ActivityRecord* record = m_current;
    record->setEnd(sessionNow());
    if (record->start().msecsTo(record->end()) < minimumSessionSeconds * 1000)
        context()->remove(record);
    m_current = nullptr;
    save();
}

// Reasons are bits that can overlap, and only the first one ends the session. If the screen locks
// and the computer then sleeps, waking clears one bit and recording waits for the unlock.
void ActivityRecorder::pause(PauseReason reason) {
    if (m_pauseReasons == 0)
        endSession();
    m_pauseReasons |= reason;
}

void ActivityRecorder::resume(PauseReason reason) {
    m_pauseReasons &= ~reason;
    startSession();
}

void ActivityRecorder::woke() {
    // Cleared before the lock is read again, so that an unlock signalled during the refresh can
    // already start the session. The startSession() below then finds a record open and returns;
    // after a lock signal it returns because of the pause reason.
    m_pauseReasons &= ~asleep;
    // The lock may have changed while asleep without a word; a difference comes as a lock or
    // unlock signal (now or once read).
    if (m_sources.session)
        m_sources.session->refreshScreenLock();
    startSession();
}

void ActivityRecorder::focusChanged() {
    // The time so far belongs to the application that was in front, so it is added before the
    // focus is replaced.
    flushFocus();
    m_focus.reset();
    startFocus();
}

void ActivityRecorder::startFocus() {
    if (!m_current || !m_sources.workspace)
        return;
    const std::optional<RunningApplication> front = m_sources.workspace->frontmostApplication();
    // On this and the following returns no focus is set: the session goes on, but its time is
    // added to no application.
    if (!front || front->bundleIdentifier.isEmpty())
        return;
    // Zenspan itself in front (known by its id, or by its process when it runs without its own
    // desktop entry) counts for no application.
    if (!m_sources.ownBundleID.isEmpty() && front->bundleIdentifier == m_sources.ownBundleID)
        return;
    if (front->processIdentifier != 0
        && front->processIdentifier == m_sources.workspace->currentProcessIdentifier())
        return;
    const QString name = front->localizedName.isEmpty() ? front->bundleIdentifier : front->localizedName;
    m_focus = Focus{front->bundleIdentifier, name, sessionNow()};
}

void ActivityRecorder::flushFocus() {
    if (!m_focus || !m_current)
        return;
    const QDateTime now = sessionNow();
    const QUuid workspaceID = m_current->workspaceID();
    const QList<AppUsageMath::DayPiece> pieces = AppUsageMath::split(m_focus->since, now, calendar());
    if (!pieces.isEmpty()) {
        // This computer's rows of the application in this workspace, read once: when they cannot
        // be read nothing is added (a new row would double one that exists), and the time stays
        // pending for the next flush.
        const QString bundleID = m_focus->bundleID;
        auto rows = context()->fetch<AppUsage>([&](const AppUsage& u) {
            return !u.deviceID() && u.workspaceID() == workspaceID && u.bundleID() == bundleID;
        });
        if (!rows.ok()) {
            qCWarning(lcStatistics) << "Reading application time failed; kept for the next flush";
            return;
        }
        QHash<qint64, AppUsage*> byDay;
        for (AppUsage* row : rows.value()) {
            // Should a day have several rows, the first one fetched receives the time and the
            // others stay as they are.
            if (!byDay.contains(row->day().toMSecsSinceEpoch()))
                byDay.insert(row->day().toMSecsSinceEpoch(), row);
        }
        for (const AppUsageMath::DayPiece& piece : pieces) {
            // A reference into the hash, so a newly created row is entered there too and a later
            // piece of the same day would find it.
            AppUsage*& row = byDay[piece.day.toMSecsSinceEpoch()];
            if (!row) {
                row = new AppUsage(workspaceID, bundleID, m_focus->appName, piece.day, 0);
                context()->insert(row);
            }
            // Adds to the stored total: a row at 300 seconds and a piece of 60 give 360.
            row->setSeconds(piece.seconds + row->seconds());
        }
    }
    // Moving the start forward keeps the next flush from counting the same time again.
    m_focus->since = now;
}

void ActivityRecorder::removeShortRecords() {
    auto records = context()->fetch<ActivityRecord>();
    // If the records cannot be read, none are removed.
    if (records.ok()) {
        for (ActivityRecord* record : records.value()) {
            if (record->start().msecsTo(record->end()) < minimumSessionSeconds * 1000)
                context()->remove(record);
        }
    }
    save();
}

} // namespace zenspan
