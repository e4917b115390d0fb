#pragma once

#include "model/DisplayInfo.h"
#include "platform/Screens.h"
#include "services/DisplayService.h"
#include "services/KeepAwakeService.h"
#include "services/RestoreServices.h"
#include "support/Clock.h"
#include "support/Coroutines.h"

#include <QList>
#include <QObject>
#include <functional>
#include <qcoro/qcorotask.h>

namespace zenspan {

class AppState;
class ModelContext;
class Workspace;

// Follows the connected displays: keeps AppState::connectedDisplays equal to the display
// service's list, waits for the configuration to settle after each change, tells the
// automation rules which displays came and went, moves the active workspace's windows of a
// display that went onto the main display and puts them back on the display when it returns, and keeps the displays awake while the active workspace uses a display
// other than the main one. Made once at start-up; lives for the whole process.
class DisplayWatcher : public QObject {
    Q_OBJECT
public:
    // Reads the displays into the state, starts following screen changes and the state, and
    // sets keep-awake.
    DisplayWatcher(AppState& appState, DisplayService& displays, KeepAwakeService& keepAwake, Screens& screens,
                   RestoreServices& controller, ModelContext& context, Clock& clock, QObject* parent = nullptr);
    ~DisplayWatcher() override;

    // Called after every refresh with the displays before and after (set by the automation).
    std::function<void(const QList<DisplayInfo>& previous, const QList<DisplayInfo>& current)> onDisplaysChanged;

    // How long the display configuration must stay unchanged before a refresh.
    Duration settleDelay() const { return m_settleDelay; }

    // One full refresh: state, keep-awake, the change handler, then the windows of displays
    // that went (onto the main display, in one restore), then those of displays that came
    // back, one display after the other.
    QCoro::Task<> refresh();
    // Recomputes and applies the keep-awake decision.
    void updateKeepAwake();
    // Starts (or restarts) the settle delay, after which refresh() runs.
    void scheduleRefresh();
    // The workspace named by AppState::activeWorkspaceID, or null.
    Workspace* activeWorkspace();
    bool hasPendingRefresh() const { return !m_pending.isEmpty(); }

private:
    void observeState();

    AppState& m_appState;
    DisplayService& m_displays;
    KeepAwakeService& m_keepAwake;
    RestoreServices& m_controller;
    ModelContext& m_context;
    Clock& m_clock;
    TaskSlot m_pending;
    Duration m_settleDelay;
    bool m_stateUpdateQueued = false;
};

} // namespace zenspan
