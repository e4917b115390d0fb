#pragma once

#include "statistics/Calendar.h"
#include "support/Cancellation.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>

namespace zenspan {

class ActivityRecord;
class AppState;
class AppUsage;
class Clock;
class ModelContainer;
class ModelContext;
class PlatformWorkspace;
class SessionMonitor;

// Records how long each workspace is active (one ActivityRecord per session) and, inside it,
// how long each application is in front (one AppUsage row per workspace, application and local
// day). A session runs while a workspace is active and nothing pauses it: the system asleep,
// the screens asleep or the screen locked. Each of those is a pause reason of its own, and a
// session resumes only once none is left, so waking while the screen is still locked records
// nothing until the unlock. On waking the lock state is read again, so an unlock that was lost
// while asleep cannot keep recording stopped.
//
// Time inside a session is measured on the continuous clock from the session's start: the end
// only moves forward, whatever happens to the wall clock (set back or forward by the user or the
// network) meanwhile. The open session's end moves forward and everything is saved every 60 s on the clock, at the
// end of each session and when the application quits (applicationWillTerminate(), from the
// quit path). At start-up, sessions shorter than 60 s of every origin are deleted. Rows from
// other computers (with a device id) are never updated. Time while Zenspan itself is in front
// counts for the session but for no application.
//
// Main thread only. Every callback holds the recorder weakly.
class ActivityRecorder final : public QObject {
    Q_OBJECT
public:
    struct Sources {
        // The frontmost application and its activations.
        PlatformWorkspace* workspace = nullptr;
        // Sleep, screens asleep, lock; none: nothing pauses recording.
        SessionMonitor* session = nullptr;
        // Zenspan's own application id: no time is counted for it.
        QString ownBundleID;
        // The calendar that cuts application time into days; empty: the user's current one.
        std::function<Calendar()> calendar;
    };

    // Why recording stands still; several can hold at once.
    enum PauseReason { asleep = 1, screensAsleep = 2, locked = 4 };

    // Starts recording: removes short records, follows the active workspace, opens a session
    // when one is active, and starts the checkpoint.
    ActivityRecorder(AppState& appState, ModelContainer& container, Sources sources, Clock& clock,
                     QObject* parent = nullptr);
    ~ActivityRecorder() override;

    // The application is about to end: the session ends and is saved.
    void applicationWillTerminate();

    static constexpr int checkpointSeconds = 60;
    static constexpr double minimumSessionSeconds = 60;

    // For tests: the open session's record, the pause reasons held, the application timed.
    ActivityRecord* currentRecord() const;
    int pauseReasons() const { return m_pauseReasons; }
    std::optional<QString> focusedBundleID() const;

private:
    struct Focus {
        QString bundleID;
        QString appName;
        QDateTime since;
    };

    ModelContext* context() const;
    void startSession();
    void endSession();
    void pause(PauseReason reason);
    void resume(PauseReason reason);
    void woke();
    void focusChanged();
    void startFocus();
    void flushFocus();
    void removeShortRecords();
    void activeWorkspaceChanged();
    void save();
    Calendar calendar() const;
    // The wall time the open session has reached: its start plus the time elapsed since.
    QDateTime sessionNow() const;

    AppState& m_appState;
    ModelContainer& m_container;
    Sources m_sources;
    Clock& m_clock;
    QPointer<ActivityRecord> m_current;
    struct {
        QDateTime wall;
        std::chrono::nanoseconds monotonic{0};
    } m_sessionStart;
    int m_pauseReasons = 0;
    CancelToken m_checkpoint;
    std::optional<Focus> m_focus;
};

} // namespace zenspan
