#include "services/DisplayWatcher.h"

#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"

#include <QPointer>

namespace zenspan {

using namespace std::chrono_literals;

DisplayWatcher::DisplayWatcher(AppState& appState, DisplayService& displays, KeepAwakeService& keepAwake,
                               Screens& screens, RestoreServices& controller, ModelContext& context, Clock& clock,
                               QObject* parent)
    : QObject(parent), m_appState(appState), m_displays(displays), m_keepAwake(keepAwake), m_controller(controller),
      m_context(context), m_clock(clock), m_settleDelay(2s) {
    m_appState.setConnectedDisplays(m_displays.currentDisplays());
    connect(&screens, &Screens::screenParametersChanged, this, &DisplayWatcher::scheduleRefresh);
    observeState();
    updateKeepAwake();
}

DisplayWatcher::~DisplayWatcher() = default;

void DisplayWatcher::scheduleRefresh() {
    // A burst of changes gives one refresh, settleDelay after the last of them.
    QPointer<DisplayWatcher> self = this;
    Clock* clock = &m_clock;
    const Duration delay = m_settleDelay;
    m_pending.start([self, clock, delay](CancelToken token) -> QCoro::Task<> {
        co_await clock->sleep(delay, token);
        if (token.isCancelled() || !self)
            co_return;
        co_await self->refresh();
    });
}

QCoro::Task<> DisplayWatcher::refresh() {
    QPointer<DisplayWatcher> self = this;
    RestoreServices* controller = &m_controller;

    const QList<DisplayInfo> previous = m_appState.connectedDisplays();
    const QList<DisplayInfo> current = m_displays.currentDisplays();
    m_appState.setConnectedDisplays(current);
    updateKeepAwake();
    if (onDisplaysChanged) {
        const auto handler = onDisplaysChanged; // the handler may replace itself
        handler(previous, current);
    }
    if (!self)
        co_return;

    const QPointer<Workspace> workspace = activeWorkspace();
    if (!workspace)
        co_return;

    // The windows of a display that went would stay where no display shows them: they go to
    // the main display now (their saved frames taken on it, as the Layout diagram draws them),
    // and back to their own display when it returns. Some window managers (icewm) rearrange
    // every window when the screen changes, so whenever windows of the workspace go to another
    // display or come back, the windows of the displays that stayed go back to their saved
    // frames as well: otherwise a window the window manager moved would be saved there by the
    // next Auto Save.
    auto add = [](QList<WindowEntry*>& list, const QList<WindowEntry*>& more) {
        for (WindowEntry* entry : more) {
            if (!list.contains(entry))
                list.append(entry);
        }
    };
    QList<WindowEntry*> moved;
    if (!current.isEmpty()) {
        for (const DisplayInfo& display : controller->unmatchedDisplays(current, previous))
            add(moved, controller->windowsResolvingTo(*workspace, display, previous));
    }
    const QList<DisplayInfo> returned = controller->unmatchedDisplays(previous, current);
    for (const DisplayInfo& display : returned)
        add(moved, controller->windowsResolvingTo(*workspace, display, current));
    if (moved.isEmpty())
        co_return;
    for (const DisplayInfo& display : current) {
        if (!returned.contains(display))
            add(moved, controller->windowsResolvingTo(*workspace, display, current));
    }
    co_await controller->restoreWindows(std::move(moved), workspace.data());
}

void DisplayWatcher::updateKeepAwake() {
    const bool decision = m_controller.shouldKeepDisplaysAwake(activeWorkspace(), m_appState.connectedDisplays(),
                                                               m_appState.keepDisplaysAwake());
    m_keepAwake.setActive(decision);
}

Workspace* DisplayWatcher::activeWorkspace() {
    const std::optional<QUuid>& id = m_appState.activeWorkspaceID();
    if (!id)
        return nullptr;
    return m_context.workspace(*id); // a failing fetch gives none
}

void DisplayWatcher::observeState() {
    // A change of the active workspace or of the setting recomputes keep-awake once, on the next
    // pass of the event loop, whatever number of changes came meanwhile.
    auto changed = [this] {
        if (m_stateUpdateQueued)
            return;
        m_stateUpdateQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_stateUpdateQueued = false;
                updateKeepAwake();
            },
            Qt::QueuedConnection);
    };
    connect(&m_appState, &AppState::activeWorkspaceIDChanged, this, changed);
    connect(&m_appState, &AppState::keepDisplaysAwakeChanged, this, changed);
}

} // namespace zenspan
