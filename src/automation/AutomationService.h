#pragma once

#include "automation/AutomationDecision.h"
#include "automation/SwitchCountdownPanel.h"
#include "model/DisplayInfo.h"
#include "support/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

class AppState;
class DisplayWatcher;
class ModelContext;
class PlatformWorkspace;
class WiFiMonitor;
class Workspace;
class WorkspaceController;
struct RunningApplication;

// The rules of every workspace as decisions see them, read afresh at every event into storage
// kept from one event to the next: a list of thousands of rules is neither allocated anew nor
// handed back to the system (and its pages faulted in again) at every event, and a rule that
// did not change since the last event is not decoded or copied again. When nothing any snapshot
// is made from changed since the last read, of the same workspaces, the last snapshots are given
// again without visiting a workspace or a rule.
class RuleSnapshotBuffer {
public:
    // Every workspace's rules in order (rules whose trigger does not decode left out). Valid
    // until the next read.
    const QList<RuleSnapshot>& read(const QList<Workspace*>& workspaces);

private:
    QList<RuleSnapshot> m_rules;
    // The version of the rule fields each snapshot was made from: a rule still at that version
    // gives the same snapshot, which is then kept without reading the rule's fields.
    QList<quint64> m_sources;
    // Each workspace as the last read found it, with the snapshots it filled: while a workspace
    // keeps its id, order and first snapshot, those snapshots already say so, and while it also
    // keeps its rules' version, they are all still right.
    struct Filled {
        QUuid id;
        qint64 sortIndex = 0;
        quint64 rulesVersion = 0;
        qsizetype first = 0;
        qsizetype end = 0;
    };
    QList<Filled> m_filled;
    // The workspaces of the last read and the snapshot inputs' version then (none before the
    // first read).
    QList<Workspace*> m_workspaces;
    std::optional<quint64> m_inputsVersion;
};

// Runs automation rules: turns display changes, application launches, joined Wi-Fi networks,
// passing minutes and wake-ups into events, lets the rules decide, and performs the decision (a
// switch, at once or after the countdown, then the rule's shortcut). Made once at start-up,
// last among the long-lived components; lives for the whole process.
class AutomationService final : public QObject {
    Q_OBJECT
public:
    struct Sources {
        DisplayWatcher* displayWatcher = nullptr;
        PlatformWorkspace* workspace = nullptr;   // launches and wake-ups
        WiFiMonitor* wifi = nullptr;
    };

    AutomationService(AppState& appState, WorkspaceController& controller, ModelContext& context, Sources sources,
                      Clock& clock, QObject* parent = nullptr);
    ~AutomationService() override;

    // Runs a shortcut by name; by default the user's shortcuts folder. Tests replace it.
    std::function<QCoro::Task<bool>(QString)> runShortcutTool;
    // The calendar's time zone for the minute clock; none: the system's, read at every tick (the
    // user may change it while Zenspan runs).
    std::optional<QTimeZone> timeZone;
    QTimeZone currentTimeZone() const { return timeZone ? *timeZone : QTimeZone::systemTimeZone(); }

    // Event entry points.
    void displaysChanged(const QList<DisplayInfo>& before, const QList<DisplayInfo>& after);
    void appLaunched(const RunningApplication& application);
    void didWake();
    void wifiJoined(const QString& ssid);

    // One pass of the minute clock: the minutes since the last tick, oldest first.
    void tick();
    // Decides and performs one event.
    void handle(const AutomationEvent& event);

    SwitchCountdownPanel& countdown() { return m_countdown; }
    const std::optional<QDateTime>& lastTick() const { return m_lastTick; }

    // The rules of every workspace, as decisions see them (rules whose trigger does not decode
    // left out).
    static QList<RuleSnapshot> snapshots(const QList<Workspace*>& workspaces);

private:
    void perform(const AutomationDecision& decision, Workspace* workspace);
    void runShortcut(const AutomationDecision& decision);
    void startSwitch(const AutomationDecision& decision, const QUuid& workspaceID);
    QCoro::Task<> tickerLoop();

    AppState& m_appState;
    QPointer<WorkspaceController> m_controller;
    ModelContext& m_context;
    Clock& m_clock;
    SwitchCountdownPanel m_countdown;
    std::optional<QDateTime> m_lastTick;
    CancelToken m_ticker;
    RuleSnapshotBuffer m_rules;
};

} // namespace zenspan
