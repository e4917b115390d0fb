/*
 * Turns signals from the system and the clock into events and carries out what the rules decide.
 * The entry points and tick() all end in handle(), which fetches the workspaces, reads their rules
 * through the snapshot buffer and asks for one decision. perform() then runs the shortcut alone,
 * starts the switch, or first shows the countdown; startSwitch() awaits the switch before the
 * shortcut. Switches and shortcuts run as tasks that outlast the call, so these look up the
 * service, controller and workspace again instead of trusting earlier pointers.
 */
#include "automation/AutomationService.h"

#include "automation/ScheduleTrigger.h"
#include "automation/ShortcutsRunner.h"
#include "model/AppState.h"
#include "model/AutomationRule.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "platform/PlatformWorkspace.h"
#include "services/DisplayWatcher.h"
#include "services/WiFiMonitor.h"
#include "support/Coroutines.h"
#include "support/Logging.h"
#include "workspace/WorkspaceController.h"
#include "workspace/WorkspaceDisplays.h"

namespace zenspan {

AutomationService::AutomationService(AppState& appState, WorkspaceController& controller, ModelContext& context,
                                     Sources sources, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_appState(appState)
    , m_controller(&controller)
    , m_context(context)
    , m_clock(clock)
    , m_countdown(clock) {
    runShortcutTool = [](QString name) { return ShortcutsRunner::run(std::move(name)); };
    // The callbacks below are stored in objects that may outlive the service, so they hold a
    // guarded pointer that turns null when it is destroyed. The signal connections need no such
    // guard: Qt drops them with the receiver. Each source may be null, and its events then simply
    // do not occur.
    QPointer<AutomationService> self = this;
    if (sources.displayWatcher) {
        sources.displayWatcher->onDisplaysChanged = [self](const QList<DisplayInfo>& before,
                                                           const QList<DisplayInfo>& after) {
            if (self)
                self->displaysChanged(before, after);
        };
    }
    if (sources.workspace) {
        connect(sources.workspace, &PlatformWorkspace::didLaunchApplication, this, &AutomationService::appLaunched);
        connect(sources.workspace, &PlatformWorkspace::didWake, this, &AutomationService::didWake);
    }
    if (sources.wifi) {
        sources.wifi->onJoined = [self](const QString& ssid) {
            if (self)
                self->wifiJoined(ssid);
        };
    }
    detach(tickerLoop());
}

AutomationService::~AutomationService() { m_ticker.cancel(); }

void AutomationService::displaysChanged(const QList<DisplayInfo>& before, const QList<DisplayInfo>& after) {
    // Swapping the arguments swaps the question: first the displays in after with no counterpart
    // in before, then the reverse. Going from {A, B} to {B, C} handles C as connected, then A as
    // disconnected.
    for (const DisplayInfo& display : unmatchedDisplays(before, after))
        handle(AutomationEvent::displayConnected(display.ref));
    for (const DisplayInfo& display : unmatchedDisplays(after, before))
        handle(AutomationEvent::displayDisconnected(display.ref));
}

void AutomationService::appLaunched(const RunningApplication& application) {
    if (application.bundleIdentifier.isEmpty())
        return;
    handle(AutomationEvent::appLaunched(application.bundleIdentifier));
}

void AutomationService::didWake() { tick(); }

void AutomationService::wifiJoined(const QString& ssid) { handle(AutomationEvent::wifiJoined(ssid)); }

// The loop keeps its own copy of the token and a reference to the clock because it can resume from
// its sleep after the service is gone. The destructor cancels the token; the check after the sleep
// then ends the loop before any member is touched. The clock itself must outlive the loop.
QCoro::Task<> AutomationService::tickerLoop() {
    QPointer<AutomationService> self = this;
    Clock& clock = m_clock;
    const CancelToken token = m_ticker;
    while (!token.isCancelled()) {
        // About one second after each minute begins.
        const QTimeZone zone = self ? self->currentTimeZone() : QTimeZone::systemTimeZone();
        // The second is read anew on each round, so delays do not add up: at second 30 the sleep
        // is 31 s and at second 59 it is 2 s, both ending at second 1 of the next minute.
        const int second = clock.now().toTimeZone(zone).time().second();
        const bool slept = co_await clock.sleep(std::chrono::seconds(61 - second), token);
        (void)slept;
        if (token.isCancelled() || !self)
            co_return;
        self->tick();
    }
}

void AutomationService::tick() {
    const QDateTime now = m_clock.now();
    const QList<AutomationEvent> events = ScheduleTrigger::dueMinutes(m_lastTick, now, currentTimeZone());
    // Moved forward before the events are handled, so that a tick() reached from within handle()
    // does not deliver the same minutes twice. A wake-up and the ticker share this mark, and
    // whichever comes second finds only the minutes left over.
    m_lastTick = now;
    for (const AutomationEvent& event : events)
        handle(event);
}

const QList<RuleSnapshot>& RuleSnapshotBuffer::read(const QList<Workspace*>& workspaces) {
    // The same objects (an object made anew at a freed one's address changes the version too),
    // none of them changed since.
    const quint64 inputsVersion = AutomationRule::snapshotInputsVersion();
    if (m_inputsVersion == inputsVersion && m_workspaces == workspaces)
        return m_rules;
    // count is the next snapshot slot and index the next workspace record. Slots before count are
    // final for this read, while those from count on still hold the last read's contents and can
    // be reused. If workspaces of 2 and 3 rules are read again and only the second changed, the
    // first jumps count from 0 to 2 and only slots 2 to 4 are checked.
    qsizetype count = 0;
    qsizetype index = 0;
    for (const Workspace* workspace : workspaces) {
        const QUuid& id = workspace->id();
        const qint64 sortIndex = workspace->sortIndex();
        const quint64 rulesVersion = workspace->rulesVersion();
        // The snapshots this workspace filled last time, when it is where it was.
        qsizetype filledEnd = 0;
        if (index < m_filled.size()) {
            const Filled& filled = m_filled.at(index);
            if (filled.first == count && filled.sortIndex == sortIndex && filled.id == id) {
                if (filled.rulesVersion == rulesVersion) {
                    // Neither its list of rules nor a rule changed: its rules are not looked at.
                    count = filled.end;
                    ++index;
                    continue;
                }
                // The rules changed but the id, order and first slot did not, so slots below this
                // end already carry the right id and sortIndex. Later slots may have belonged to
                // another workspace and are checked.
                filledEnd = filled.end;
            }
        }
        const qsizetype first = count;
        for (const AutomationRule* rule : workspace->rules()) {
            const quint64 version = rule->fieldsVersion();
            if (count < m_rules.size() && m_sources.at(count) == version) {
                // Made from these very fields at an earlier event. Written only where the
                // workspace changed: most events find every rule as it was.
                if (count >= filledEnd) {
                    const RuleSnapshot& seen = m_rules.at(count);
                    if (seen.workspaceID != id || seen.sortIndex != sortIndex) {
                        // Only the owner differs, as when the rules moved up or down in the list;
                        // the decoded trigger and the texts are kept. Non-const access comes this
                        // late because it makes a QList detach if its storage is shared.
                        RuleSnapshot& slot = m_rules[count];
                        slot.workspaceID = id;
                        slot.sortIndex = sortIndex;
                    }
                }
                ++count;
                continue;
            }
            const std::optional<AutomationRule::Trigger>& trigger = rule->decodedTrigger();
            // count stays put, so the next rule that decodes takes this slot and the snapshots
            // have no gaps.
            if (!trigger)
                continue;
            RuleSnapshot snapshot{id, sortIndex, *trigger, rule->action(), rule->isEnabled(), rule->shortcutName()};
            if (count < m_rules.size()) {
                m_rules[count] = std::move(snapshot);
                m_sources[count] = version;
            } else {
                m_rules.append(std::move(snapshot));
                m_sources.append(version);
            }
            ++count;
        }
        {
            // Recorded even when the workspace filled no slot (first equals end), so that m_filled
            // keeps one entry per workspace and index lines up at the next read.
            const Filled filled{id, sortIndex, rulesVersion, first, count};
            if (index < m_filled.size())
                m_filled[index] = filled;
            else
                m_filled.append(filled);
        }
        ++index;
    }
    // Fewer rules than last time: the storage stays.
    m_rules.remove(count, m_rules.size() - count);
    // Cut to the same length as m_rules: the version at a position must belong to the snapshot at
    // that position.
    m_sources.remove(count, m_sources.size() - count);
    m_filled.remove(index, m_filled.size() - index);
    m_workspaces = workspaces;
    m_inputsVersion = inputsVersion;
    return m_rules;
}

QList<RuleSnapshot> AutomationService::snapshots(const QList<Workspace*>& workspaces) {
    RuleSnapshotBuffer buffer;
    return buffer.read(workspaces);
}

void AutomationService::handle(const AutomationEvent& event) {
    auto fetched = m_context.fetchWorkspaces();
    // A failed fetch is treated as no workspaces and a vanished controller as a busy one; either
    // way no decision comes out.
    const QList<Workspace*> workspaces = fetched ? *fetched : QList<Workspace*>{};
    const bool busy = m_controller ? m_controller->isBusy() : true;
    const std::optional<AutomationDecision> decision = AutomationDecision::decide(
        event, m_rules.read(workspaces), m_appState.activeWorkspaceID(), m_appState.autoSwitchEnabled(), busy);
    if (!decision)
        return;
    for (Workspace* workspace : workspaces) {
        if (workspace->id() == decision->workspaceID) {
            perform(*decision, workspace);
            return;
        }
    }
}

void AutomationService::runShortcut(const AutomationDecision& decision) {
    if (!decision.shortcut || !runShortcutTool)
        return;
    const QString name = *decision.shortcut;
    // The task gets copies of the function and the name and does not refer to the service, so the
    // shortcut can finish after the service is destroyed or runShortcutTool is replaced.
    auto run = runShortcutTool;
    startMainActorTask(nullptr, [run, name]() -> QCoro::Task<> {
        const bool ran = co_await run(name);
        if (!ran)
            qCInfo(lcAutomation) << "a rule's shortcut did not run to its end";
    });
}

void AutomationService::startSwitch(const AutomationDecision& decision, const QUuid& workspaceID) {
    QPointer<AutomationService> self = this;
    startMainActorTask(this, [self, decision, workspaceID]() -> QCoro::Task<> {
        if (!self || !self->m_controller)
            co_return;
        // The workspace is found again: it may have been deleted since the decision.
        auto fetched = self->m_context.fetchWorkspaces();
        Workspace* target = nullptr;
        if (fetched) {
            for (Workspace* workspace : *fetched) {
                if (workspace->id() == workspaceID)
                    target = workspace;
            }
        }
        if (target) {
            QPointer<WorkspaceController> controller = self->m_controller;
            co_await controller->switchTo(target);
        }
        // Checked again because the service may have been destroyed while the switch was awaited.
        // The shortcut comes last so that it starts after the switch has ended.
        if (self)
            self->runShortcut(decision);
    });
}

void AutomationService::perform(const AutomationDecision& decision, Workspace* workspace) {
    using Action = AutomationRule::Action;
    switch (decision.action) {
    case Action::runShortcut:
        runShortcut(decision);
        return;
    // Starts without asking, even when askBeforeSwitching is on: the decision names the workspace
    // that was active, so the user is not taken elsewhere.
    case Action::rearrangeForBuiltInDisplay:
        startSwitch(decision, workspace->id());
        return;
    case Action::activateWorkspace:
        break;
    }
    if (!m_appState.askBeforeSwitching()) {
        startSwitch(decision, workspace->id());
        return;
    }
    const PendingSwitch pending{workspace->id(), workspace->name(), m_clock.now()};
    QPointer<AutomationService> self = this;
    const QUuid workspaceID = workspace->id();
    // The answer comes later, so the callback keeps the workspace's id rather than its pointer and
    // asks again whether the controller is busy; another switch may have begun during the
    // countdown.
    m_countdown.show(pending, [self, decision, workspaceID](bool confirmed) {
        if (!confirmed || !self)
            return;
        if (!self->m_controller || self->m_controller->isBusy())
            return;
        self->startSwitch(decision, workspaceID);
    });
}

} // namespace zenspan
