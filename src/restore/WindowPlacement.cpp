/*
 * Moves the matched live windows of a restore to their saved displays and frames, raises them, and
 * later looks again at where they ended up. placeWindows gives each saved window an outcome, with
 * place doing the move and raiseWindows the stacking; settleWindows repeats moves for launched
 * applications, and checkLanding turns placed outcomes that did not hold into failures. A saved
 * window is known by its position in the list, so matches, displays, results and position sets
 * must all refer to the same list. Live windows read again after a pause are paired with their
 * matches through WindowIdentity.
 */
#include "restore/WindowPlacement.h"

#include "services/WindowIdentity.h"
#include "model/DisplayResolution.h"
#include "restore/NativeTabs.h"
#include "services/DisplayService.h"
#include "services/WindowService.h"
#include "support/Logging.h"

#include <QHash>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace zenspan {

using namespace std::chrono_literals;

namespace {

// Before raising, when a matched window had to be un-minimized (its animation must end first).
constexpr auto kBeforeRaising = 450ms;
// Between the windows of two applications while raising.
constexpr auto kBetweenApplications = 50ms;
// Before settling: launched applications often move their windows once more after showing them.
constexpr auto kBeforeSettling = 1500ms;

bool isRunning(const RunningApps& running, const QString& bundleID) {
    return running.contains(bundleID);
}

} // namespace

// Keeps only a reference: the coordinator must outlive this object and every task started on it.
WindowPlacement::WindowPlacement(const RestoreCoordinator& coordinator) : m_coordinator(coordinator) {}

QList<std::optional<DisplayResolution>> WindowPlacement::resolveDisplays(const QList<WindowLayout>& windows,
                                                                         const QList<DisplayInfo>& displays,
                                                                         const QList<DisplayRef>& workspace) {
    QList<DisplayRef> refs = workspace;
    refs.reserve(workspace.size() + windows.size());
    for (const WindowLayout& window : windows)
        refs.append(window.display);
    // Cuts the workspace's entries off again, so that index i of the result belongs to windows[i].
    // With 5 workspace displays and 2 windows, 7 are resolved together and entries 5 and 6 come
    // back as 0 and 1.
    return DisplayResolution::resolveAll(refs, displays).mid(workspace.size());
}

std::optional<QRectF> WindowPlacement::targetFrame(const WindowLayout& saved,
                                                   const std::optional<DisplayResolution>& display) {
    if (!display)
        return std::nullopt;
    // May be empty as well, for a saved frame that cannot be laid out. Callers here treat that
    // like a missing display; place() tests the two separately because it reports different
    // reasons.
    return DisplayResolution::absoluteFrame(saved.frame, display->display().visibleFrame);
}

std::optional<QRectF> WindowPlacement::targetFrame(const WindowLayout& saved, const QList<DisplayInfo>& displays) {
    return targetFrame(saved, DisplayResolution::resolve(saved.display, displays));
}

bool WindowPlacement::differs(const QRectF& current, const QRectF& target, double tolerance) {
    // Each comparison is strict: at a tolerance of 2, an edge that is off by exactly 2 points
    // still counts as equal, and one off by 2.5 does not.
    return std::abs(current.x() - target.x()) > tolerance || std::abs(current.y() - target.y()) > tolerance
           || std::abs(current.width() - target.width()) > tolerance
           || std::abs(current.height() - target.height()) > tolerance;
}

WindowRestoreOutcome WindowPlacement::place(const WindowLayout& saved, const LiveWindow& live,
                                            const std::optional<DisplayResolution>& resolution) const {
    // Tested before the display, so a full-screen window is reported as fullScreen even when no
    // display resolves.
    if (live.isFullScreen)
        return WindowRestoreOutcome::skipped(WindowRestoreReason::fullScreen);
    if (!resolution)
        return WindowRestoreOutcome::skipped(WindowRestoreReason::noDisplays);
    // A saved frame that cannot be laid out (numbers that are not finite) cannot be placed;
    // it is known before the window is touched, so a minimized window stays minimized.
    const auto frame = DisplayResolution::absoluteFrame(saved.frame, resolution->display().visibleFrame);
    if (!frame)
        return WindowRestoreOutcome::skipped(WindowRestoreReason::frameUnusable);

    WindowService& windows = m_coordinator.windows();
    // Comes before the frame is set, so that the move applies to a window that is being shown.
    // Nothing here checks that it worked; checkLanding later fails a window that is still
    // minimized.
    if (live.isMinimized && live.handle.element)
        windows.setMinimized(live, false);
    // Success means only that the move was accepted. Whether the window really lies there is found
    // out by checkLanding.
    if (!windows.setFrame(live, *frame))
        return WindowRestoreOutcome::failed(WindowRestoreReason::moveRefused);
    return WindowRestoreOutcome::placed(resolution->display().ref.name,
                                        resolution->kind() == DisplayResolution::Kind::fallback);
}

// The reference parameters are not copied into the coroutine, so the caller has to keep the
// arguments alive until the task has finished, across the pauses before and during raising.
QCoro::Task<QList<RestoreReport::WindowResult>> WindowPlacement::placeWindows(const QList<WindowLayout>& windows,
                                                                              const WindowMatches& matches,
                                                                              const RunningApps& running,
                                                                              const QSet<int>& reopened,
                                                                              const QSet<int>& missingDocuments) const {
    const QList<std::optional<DisplayResolution>> displays =
        m_coordinator.resolveDisplays(windows);
    const NativeTabs::PlacementPlan plan = NativeTabs::placementPlan(windows, matches);

    // Each live tab group is moved once, through its representative; its tabs share one frame.
    QList<int> representatives(plan.representatives.cbegin(), plan.representatives.cend());
    // Puts the moves in saved order, whatever order the plan's container yields.
    std::sort(representatives.begin(), representatives.end());
    QHash<QString, WindowRestoreOutcome> groupOutcomes;
    for (int position : representatives) {
        const auto match = matches.constFind(position);
        // A representative without a match, or outside the saved list, has nothing to move; the
        // bounds test also guards the at() calls below.
        if (match == matches.cend() || position < 0 || position >= windows.size())
            continue;
        // Windows without a group key get no entry here and are placed one by one in the main
        // loop.
        if (const auto key = TabGroupKey::of(match.value()))
            groupOutcomes.insert(key->text(), place(windows.at(position), match.value(), displays.at(position)));
    }

    // The matches are snapshots that placing does not alter, so this still tells which windows
    // were minimized before place() brought them back.
    const bool someMinimized = std::any_of(matches.cbegin(), matches.cend(),
                                           [](const LiveWindow& window) { return window.isMinimized; });

    QList<RestoreReport::WindowResult> results;
    QList<LiveWindow> toRaise;
    const int total = int(windows.size());
    for (int position = 0; position < total; ++position) {
        const WindowLayout& saved = windows.at(position);
        const auto match = matches.constFind(position);
        const bool matched = match != matches.cend();
        WindowRestoreOutcome outcome = WindowRestoreOutcome::skipped(WindowRestoreReason::windowNotFound);
        // The first reason that applies wins: an application that is not running hides a missing
        // document, and a missing document hides a missing match. A window in one of these cases
        // is not moved by this loop.
        if (!isRunning(running, saved.bundleID)) {
            outcome = WindowRestoreOutcome::skipped(WindowRestoreReason::appNotRunning);
        } else if (missingDocuments.contains(position)) {
            outcome = WindowRestoreOutcome::skipped(WindowRestoreReason::documentMissing);
        } else if (!matched) {
            outcome = WindowRestoreOutcome::skipped(WindowRestoreReason::windowNotFound);
        } else if (const auto key = TabGroupKey::of(match.value()); key && groupOutcomes.contains(key->text())) {
            // The group was moved above, and moving it again for each tab would be repeated work.
            // If positions 1 and 2 are tabs of one group represented by 1, both read the outcome
            // of that single move.
            outcome = groupOutcomes.value(key->text());
        } else {
            outcome = place(saved, match.value(), displays.at(position));
        }
        // Other tabs of a group are left out, so a group is raised once, through its
        // representative. The list stays in saved order, which raiseWindows relies on.
        if (outcome.kind() == WindowRestoreOutcome::Kind::placed && plan.representatives.contains(position))
            toRaise.append(match.value());
        // A reopened document whose window was never matched is not reported as reopened.
        results.append(RestoreReport::WindowResult{saved.appName, saved.title, outcome,
                                                   reopened.contains(position) && matched});
        // Skipped and failed windows advance the count too, so with 7 saved windows the last
        // report is 7 of 7 whatever the outcomes.
        m_coordinator.progress(RestoreStep::placing(position + 1, total));
    }

    // Bring back the tab each saved group showed.
    for (const LiveWindow& tab : plan.tabsToSelect) {
        if (tab.handle.tabButton)
            m_coordinator.windows().press(*tab.handle.tabButton);
    }

    // The pause is spent only when raising will follow and a window may still be animating.
    if (someMinimized && m_coordinator.raisesWindows() && !toRaise.isEmpty())
        co_await m_coordinator.sleep(kBeforeRaising);
    co_await raiseWindows(toRaise);
    co_return results;
}

// Takes the list by value: the coroutine then owns its copy, which stays valid across the pauses
// between applications.
QCoro::Task<void> WindowPlacement::raiseWindows(QList<LiveWindow> windows) const {
    if (!m_coordinator.raisesWindows() || windows.isEmpty())
        co_return;
    WindowService& service = m_coordinator.windows();
    std::optional<qint32> previous;
    // Each raise puts a window above the earlier ones, so going backwards leaves the first saved
    // window on top. For A, B, C the order is C, B, A.
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        const LiveWindow& window = windows.at(i);
        // Compares neighbours in raising order. With process ids 10, 10, 20 from front to back, 20
        // is raised, one pause follows, then both windows of 10 are raised without another.
        if (previous && *previous != window.handle.pid)
            co_await m_coordinator.sleep(kBetweenApplications);
        previous = window.handle.pid;
        if (window.handle.element)
            service.raise(window);
    }
    // The front window's application becomes the active one (nothing when it has quit).
    if (m_coordinator.activatesFrontApp())
        m_coordinator.launch().activate(windows.first().handle.pid);
}

QCoro::Task<void> WindowPlacement::settleWindows(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                                 const QSet<QString>& launched, const RunningApps& running) const {
    WindowMatches kept;
    // Narrows the work to windows of applications this restore launched. The bounds test comes
    // first because the position is used as an index here and in both loops below.
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        if (it.key() >= 0 && it.key() < windows.size() && launched.contains(windows.at(it.key()).bundleID))
            kept.insert(it.key(), it.value());
    }
    if (kept.isEmpty())
        co_return;

    co_await m_coordinator.sleep(kBeforeSettling);

    const QList<std::optional<DisplayResolution>> displays =
        m_coordinator.resolveDisplays(windows);
    // The matches hold frames from before the pause, so the windows are read afresh and looked up
    // by identity.
    QHash<WindowIdentity, LiveWindow> current;
    QSet<QString> read;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const QString& bundleID = windows.at(it.key()).bundleID;
        // An application with several kept windows is read once; one that is not in the running
        // list is not read, and its windows then find no entry below.
        if (read.contains(bundleID) || !running.contains(bundleID))
            continue;
        read.insert(bundleID);
        for (const LiveWindow& window : m_coordinator.appWindows(running.value(bundleID)))
            current.insert(WindowIdentity::of(window), window); // a later one replaces an earlier
    }

    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const auto now = current.constFind(WindowIdentity::of(it.value()));
        // The window has closed or can no longer be recognized, so there is nothing to move.
        if (now == current.cend())
            continue;
        // A full-screen window keeps its frame here as in placing; setting one would pull it
        // out of full screen (or fight the window manager) and contradict its reported outcome.
        if (now->isFullScreen || it.value().isFullScreen)
            continue;
        const auto target = targetFrame(windows.at(it.key()), displays.at(it.key()));
        if (!target)
            continue;
        // Windows within the default tolerance are not touched, which avoids needless moves. The
        // result of the call does not change any outcome here.
        if (differs(now->frame, *target))
            m_coordinator.windows().setFrame(*now, *target);
    }
}

QCoro::Task<void> WindowPlacement::checkLanding(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                                const RunningApps& running,
                                                QList<RestoreReport::WindowResult>& results) const {
    // Positions still to be confirmed. Only placed outcomes enter, so a skipped or failed window
    // keeps its reason, and the match and running entry looked up later are known to exist.
    QList<int> unsure;
    for (int i = 0; i < results.size() && i < windows.size(); ++i)
        if (results[i].outcome.kind() == WindowRestoreOutcome::Kind::placed && matches.contains(i)
            && running.contains(windows[i].bundleID))
            unsure.append(i);
    if (unsure.isEmpty())
        co_return;
    const QList<std::optional<DisplayResolution>> displays =
        resolveDisplays(windows, m_coordinator.displays().currentDisplays());
    // Each look keeps only the windows that were off, so one that is found in place is not checked
    // again, and the loop ends early when none is left. The first look happens without a pause.
    for (int look = 0; look < RestoreCoordinator::kOutcomeLooks && !unsure.isEmpty(); ++look) {
        if (look > 0)
            co_await m_coordinator.sleep(RestoreCoordinator::kBetweenOutcomeLooks);
        QHash<WindowIdentity, LiveWindow> current;
        QSet<QString> read;
        for (int i : unsure) {
            const QString& bundleID = windows[i].bundleID;
            if (read.contains(bundleID))
                continue;
            read.insert(bundleID);
            for (const LiveWindow& window : m_coordinator.appWindows(running.value(bundleID)))
                current.insert(WindowIdentity::of(window), window);
        }
        QList<int> off;
        for (int i : unsure) {
            const LiveWindow& before = matches.value(i);
            const auto now = current.constFind(WindowIdentity::of(before));
            const auto target = targetFrame(windows[i], displays.at(i));
            // Without a live window or a target there is nothing to compare, so the position drops
            // out and stays placed.
            if (now == current.cend() || !target)
                continue;
            // Gives both rectangles the same corner, so that only the size is compared, against
            // the size at matching and with no tolerance.
            const bool resized = differs(now->frame, QRectF(now->frame.topLeft(), before.frame.size()), 0);
            // A window that kept its size is measured by position alone. One that was 300 by 200,
            // has a target of 800 by 600 and is still 300 by 200 at the right corner passes; at
            // 500 by 600 it was resized, is 300 points too narrow and counts as off.
            const QRectF expected(target->topLeft(), resized ? target->size() : now->frame.size());
            if (now->isMinimized || differs(now->frame, expected, kLandingTolerance))
                off.append(i);
        }
        unsure = off;
    }
    // What is left was off at every look. The results are changed in place, so the report's placed
    // and failed counts shift accordingly.
    for (int i : unsure) {
        qCWarning(lcRestore) << "A window of" << windows[i].bundleID << "is not where it was placed";
        results[i].outcome = WindowRestoreOutcome::failed(WindowRestoreReason::moveRefused);
    }
}

// --- the restore steps ---

QCoro::Task<QList<RestoreReport::WindowResult>> RestoreCoordinator::placeWindows(const QList<WindowLayout>& windows,
                                                                                 const WindowMatches& matches,
                                                                                 const RunningApps& running,
                                                                                 const QSet<int>& reopened,
                                                                                 const QSet<int>& missingDocuments) {
    const WindowPlacement placement(*this);
    // Awaited here instead of handing the task on: placement is a local of this coroutine, and the
    // inner task uses it until it ends. The two steps below do the same for that reason.
    co_return co_await placement.placeWindows(windows, matches, running, reopened, missingDocuments);
}

QCoro::Task<void> RestoreCoordinator::settleWindows(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                                    const QSet<QString>& launched, const RunningApps& running) {
    const WindowPlacement placement(*this);
    co_await placement.settleWindows(windows, matches, launched, running);
}

QCoro::Task<void> RestoreCoordinator::checkPlacedWindows(const QList<WindowLayout>& windows,
                                                         const WindowMatches& matches, const RunningApps& running,
                                                         QList<RestoreReport::WindowResult>& results) {
    const WindowPlacement placement(*this);
    co_await placement.checkLanding(windows, matches, running, results);
}

} // namespace zenspan
