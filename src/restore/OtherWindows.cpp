/*
 * Deals with the live windows a restore has no use for. The coordinator's step builds one
 * OtherWindows and awaits it; that call first settles the restored applications' unmatched
 * windows, then closes those of applications outside the plan. Windows are followed between reads
 * by WindowIdentity and tabs by TabGroupKey, because listings taken earlier go stale as soon as
 * something is closed, moved or split. Hence the recurring pattern: act, pause where needed, list
 * the process again, and decide or count from the new list. No state is kept between calls beyond
 * the coordinator reference and the tab splitter.
 */
#include "restore/OtherWindows.h"

#include "platform/linux/KnownApplications.h"

#include "services/OwnApplication.h"
#include "services/WindowIdentity.h"
#include "model/SavedStateOption.h"
#include "platform/PlatformWorkspace.h"
#include "restore/WindowPlacement.h"
#include "services/DisplayService.h"
#include "services/WindowService.h"
#include "support/Logging.h"

#include <QHash>
#include <algorithm>
#include <chrono>

namespace zenspan {

using namespace std::chrono_literals;

namespace {

// After tabs were moved out, and after the other applications' windows were closed, so the
// applications can finish before their windows are read again.
constexpr auto kSettlePause = 250ms;

WindowIdentitySet identitiesOf(const QList<LiveWindow>& windows) {
    WindowIdentitySet ids;
    for (const LiveWindow& window : windows)
        ids.insert(WindowIdentity::of(window));
    return ids;
}

} // namespace

OtherWindows::OtherWindows(const RestoreCoordinator& coordinator, TabSplitter::ApplicationElement applicationElement)
    : m_coordinator(coordinator), m_splitter(coordinator, std::move(applicationElement)) {}

// The set is built on the first call and then shared, so ownBundleID() is not needed during static
// initialization.
const QSet<QString>& OtherWindows::alwaysSpared() {
    static const QSet<QString> spared{ownBundleID(), kFinderBundleID};
    return spared;
}

// Wider than alwaysSpared(): the fixed set names one file manager, while the second test also
// recognizes others by asking KnownApplications on each call.
bool OtherWindows::isSpared(const QString& bundleID) {
    return alwaysSpared().contains(bundleID) || KnownApplications::isFileManager(bundleID);
}

// --- one window ---

bool OtherWindows::close(const LiveWindow& window) const {
    // Without an element there is nothing to press. Returning false also keeps the window out of
    // the caller's count.
    if (!window.handle.element)
        return false;
    // Presses the close button; a minimized window that refuses gets one more try after being
    // brought back.
    return m_coordinator.windows().close(window);
}

bool OtherWindows::minimize(const LiveWindow& window) const {
    if (!window.handle.element)
        return false;
    return m_coordinator.windows().setMinimized(window, true);
}

// Rebuilds just enough of an application record to list one process, so callers can read windows
// again from the pid, identifier and name remembered from an earlier listing.
QList<LiveWindow> OtherWindows::windowsOfProcess(qint32 pid, const QString& bundleID, const QString& appName) const {
    // A process that no longer runs has no windows to list, so its list comes back empty.
    RunningApplication application;
    application.processIdentifier = pid;
    application.bundleIdentifier = bundleID;
    application.localizedName = appName;
    return m_coordinator.windows().windows(application, true);
}

// The list is taken by value because each look narrows it to the windows still showing. Looking
// stops early once it is empty, so windows that obey at once cost no pause.
QCoro::Task<QList<LiveWindow>> OtherWindows::stillInView(QList<LiveWindow> minimized) const {
    for (int look = 0; look < RestoreCoordinator::kOutcomeLooks && !minimized.isEmpty(); ++look) {
        if (look > 0)
            co_await m_coordinator.sleep(RestoreCoordinator::kBetweenOutcomeLooks);
        QHash<WindowIdentity, bool> minimizedNow;
        QSet<qint32> read;
        // One listing per process answers for all its windows: three windows of the same pid lead
        // to a single read.
        for (const LiveWindow& window : minimized) {
            if (read.contains(window.handle.pid))
                continue;
            read.insert(window.handle.pid);
            for (const LiveWindow& now : windowsOfProcess(window.handle.pid, window.bundleID, window.appName))
                minimizedNow.insert(WindowIdentity::of(now), now.isMinimized);
        }
        QList<LiveWindow> visible;
        for (const LiveWindow& window : minimized) {
            // A window that has gone is out of view too.
            const auto now = minimizedNow.constFind(WindowIdentity::of(window));
            if (now != minimizedNow.cend() && !now.value())
                visible.append(window);
        }
        // A window seen minimized or gone is dropped for good and not checked again in later
        // looks.
        minimized = visible;
    }
    co_return minimized;
}

// --- the step ---

QCoro::Task<void> OtherWindows::handleOtherWindows(const QList<WindowLayout>& windows, const LiveByApp& liveByApp,
                                                   const WindowMatches& matches, const QList<RestoreApp>& plan,
                                                   RestoreReport& report) const {
    // Both options need the same list, so unmatched tabs are split from their groups when
    // minimizing as well as when closing.
    if (m_coordinator.closeOtherWindows() || m_coordinator.minimizeOtherWindows()) {
        const QList<LiveWindow> list = co_await closeOtherWindowsOfRestoredApps(windows, liveByApp, matches);
        int count = 0;
        if (m_coordinator.closeOtherWindows()) {
            for (const LiveWindow& window : list)
                count += close(window) ? 1 : 0;
            report.closedWindowCount = count;
        } else {
            QList<LiveWindow> asked;
            for (const LiveWindow& window : list) {
                // Only windows whose request was accepted enter the list. Those already minimized
                // or in full screen are therefore neither counted nor reported as still in view.
                if (!window.isMinimized && !window.isFullScreen && minimize(window))
                    asked.append(window);
            }
            const QList<LiveWindow> inView = co_await stillInView(asked);
            // With five windows asked and two still in view, the report says three.
            report.minimizedWindowCount = int(asked.size() - inView.size());
            QStringList named;
            for (const LiveWindow& window : inView) {
                // One warning and one report entry per application, however many of its windows
                // stayed.
                if (named.contains(window.bundleID))
                    continue;
                named.append(window.bundleID);
                qCWarning(lcRestore) << "A window of" << window.bundleID << "is still in view after it was minimized";
                report.apps.append({window.bundleID, window.appName, AppLaunchOutcome::notMinimized, {}});
            }
        }
    }
    // Independent of the branch above: other applications' windows are closed even when the
    // restored applications' extra windows are left alone.
    if (const auto& closeOtherApps = m_coordinator.closeOtherApps()) {
        QSet<QString> planIDs;
        for (const RestoreApp& app : plan)
            planIDs.insert(app.bundleID);
        // Added rather than assigned, since the count may already hold the restored applications'
        // closed windows.
        report.closedWindowCount += co_await closeOtherAppsWindows(planIDs, closeOtherApps->keeping);
    }
}

// The arguments are references that are read again after the pause, so the caller must keep them
// alive until the task has finished.
QCoro::Task<QList<LiveWindow>> OtherWindows::closeOtherWindowsOfRestoredApps(const QList<WindowLayout>& windows,
                                                                             const LiveByApp& liveByApp,
                                                                             const WindowMatches& matches) const {
    // Applications with saved windows, in saved order; those whose extra windows are kept are
    // not restored here.
    QStringList restored;
    for (const WindowLayout& window : windows) {
        if (!restored.contains(window.bundleID) && !m_coordinator.keepingOtherWindowsOf().contains(window.bundleID))
            restored.append(window.bundleID);
    }

    WindowIdentitySet matchedIDs;
    QSet<TabGroupKey> matchedGroups;
    // Collects both the matched windows and the tab groups they sit in; the groups decide below
    // which unmatched tabs need splitting.
    for (const LiveWindow& window : matches) {
        matchedIDs.insert(WindowIdentity::of(window));
        if (const auto key = TabGroupKey::of(window))
            matchedGroups.insert(*key);
    }

    // Unmatched tabs in a group with a matched window cannot be closed without closing the
    // group's window; they are moved out first.
    QList<LiveWindow> plain;
    QList<LiveWindow> tabsToSplit;
    for (const QString& bundleID : restored) {
        const auto live = liveByApp.constFind(bundleID);
        if (live == liveByApp.cend())
            continue;
        for (const LiveWindow& window : live.value()) {
            if (matchedIDs.contains(WindowIdentity::of(window)))
                continue;
            const auto key = TabGroupKey::of(window);
            // In a group with tabs A (matched), B and C, the tabs B and C are split off. In a
            // group where nothing matched, every tab goes to the plain list, as no wanted window
            // is at stake.
            if (key && matchedGroups.contains(*key))
                tabsToSplit.append(window);
            else
                plain.append(window);
        }
    }
    if (tabsToSplit.isEmpty())
        co_return plain;

    // All moves are requested first, so a single pause serves every tab.
    for (const LiveWindow& tab : tabsToSplit)
        m_splitter.moveTabToNewWindow(tab);
    co_await m_coordinator.sleep(kSettlePause);

    QList<qint32> splitPids;
    QStringList splitTitles;
    for (const LiveWindow& tab : tabsToSplit) {
        if (!splitPids.contains(tab.handle.pid))
            splitPids.append(tab.handle.pid);
        splitTitles.append(tab.title);
    }
    // Runs before the new windows are looked up, and only for processes that had a tab split.
    placeMatchedWindowsAgain(windows, matches, QSet<qint32>(splitPids.cbegin(), splitPids.cend()), splitTitles);

    // The tabs moved out are now windows of their own: find them by their titles.
    WindowIdentitySet plainIDs = identitiesOf(plain);
    // Titles are compared within one process at a time, so an equally named window of another
    // process is not taken for a split tab.
    for (qint32 pid : splitPids) {
        QStringList titles;
        const LiveWindow* sample = nullptr;
        for (const LiveWindow& tab : tabsToSplit) {
            if (tab.handle.pid != pid)
                continue;
            titles.append(tab.title);
            // Never null after the loop, because each pid in splitPids came from a tab in this
            // list. The list does not change meanwhile, so the pointer stays valid.
            sample = &tab;
        }
        for (const LiveWindow& window : windowsOfProcess(pid, sample->bundleID, sample->appName)) {
            const WindowIdentity id = WindowIdentity::of(window);
            if (matchedIDs.contains(id))
                continue;
            const auto key = TabGroupKey::of(window);
            // Still grouped with a matched window, so this tab did not move out. It is left out of
            // the result and stays open.
            if (key && matchedGroups.contains(*key))
                continue;
            const qsizetype title = titles.indexOf(window.title);
            if (title < 0 || plainIDs.contains(id))
                continue;
            // Each title is used up once: two split tabs called "Notes" allow two windows of that
            // name, and a third is left alone. Windows already in the plain list are skipped
            // earlier and use up no title.
            titles.removeAt(title);
            plain.append(window);
            plainIDs.insert(id);
        }
    }
    co_return plain;
}

void OtherWindows::placeMatchedWindowsAgain(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                            const QSet<qint32>& pids, const QStringList& splitTitles) const {
    // Holds one entry per saved window in the same order, so a match's key indexes both lists.
    const QList<std::optional<DisplayResolution>> displays =
        m_coordinator.resolveDisplays(windows);
    QHash<qint32, QList<LiveWindow>> fresh;
    // The matches carry frames read before the split, so the processes are listed again, once
    // each, to compare against current frames.
    for (const LiveWindow& window : matches) {
        const qint32 pid = window.handle.pid;
        if (pids.contains(pid) && !fresh.contains(pid))
            fresh.insert(pid, windowsOfProcess(pid, window.bundleID, window.appName));
    }

    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        const LiveWindow& matched = it.value();
        // The key is checked before it indexes the saved windows and the displays.
        if (!pids.contains(matched.handle.pid) || it.key() < 0 || it.key() >= windows.size())
            continue;
        const WindowLayout& saved = windows.at(it.key());
        const QList<LiveWindow>& list = fresh[matched.handle.pid];
        const WindowIdentity id = WindowIdentity::of(matched);
        const LiveWindow* found = nullptr;
        for (const LiveWindow& window : list) {
            if (WindowIdentity::of(window) == id) {
                found = &window;
                break;
            }
        }
        // The identity may no longer be found after the split, so the saved title is tried. A
        // title shared with a split tab is ambiguous and could put the wrong window on the saved
        // frame; such a window is not moved.
        if (!found) {
            for (const LiveWindow& window : list) {
                if (window.title == saved.title && !splitTitles.contains(window.title)) {
                    found = &window;
                    break;
                }
            }
        }
        // A full-screen window is left as placing left it.
        if (!found || found->isFullScreen)
            continue;
        const auto target = WindowPlacement::targetFrame(saved, displays.at(it.key()));
        if (!target)
            continue;
        if (WindowPlacement::differs(found->frame, *target))
            m_coordinator.windows().setFrame(*found, *target);
    }
}

// Both sets are taken by value, so the coroutine owns them across its pause.
QCoro::Task<int> OtherWindows::closeOtherAppsWindows(QSet<QString> planBundleIDs, QSet<QString> keeping) const {
    QList<LiveWindow> others;
    for (const LiveWindow& window : m_coordinator.windows().allWindows(false)) {
        if (planBundleIDs.contains(window.bundleID) || keeping.contains(window.bundleID)
            || isSpared(window.bundleID))
            continue;
        others.append(window);
    }
    // Fixed before anything is closed; the result is this number less what is left at the end.
    const int total = int(others.size());

    QList<qint32> pids;
    for (const LiveWindow& window : others) {
        if (!pids.contains(window.handle.pid))
            pids.append(window.handle.pid);
    }
    if (pids.isEmpty())
        co_return 0;
    // Gives a processing order that does not depend on how the windows were listed.
    std::sort(pids.begin(), pids.end());

    // The name each process was listed under, for reading its windows again.
    QHash<qint32, std::pair<QString, QString>> names;
    for (const LiveWindow& window : others) {
        if (!names.contains(window.handle.pid))
            names.insert(window.handle.pid, {window.bundleID, window.appName});
    }

    for (qint32 pid : pids) {
        const auto& [bundleID, appName] = names[pid];
        // The first pass works from the initial listing, later passes from what the previous one
        // left.
        QList<LiveWindow> current;
        for (const LiveWindow& window : others) {
            if (window.handle.pid == pid)
                current.append(window);
        }
        // One press per tab group each pass: closing a tab shows the next one.
        for (int pass = 0; pass < maxPasses; ++pass) {
            int closed = 0;
            for (const LiveWindow& window : windowsToClose(current)) {
                // Full-screen windows are skipped here but still appear among the remaining ones,
                // so they count as left.
                if (!window.isFullScreen && close(window))
                    ++closed;
            }
            const QList<LiveWindow> remaining = remainingWindows(pid, bundleID, appName, keeping);
            if (remaining.isEmpty())
                break;
            // Stops only if no press was accepted and the count did not drop. Three full-screen
            // windows give 0 closed and 3 remaining of 3, which ends the loop. A window that
            // accepts the press but stays open keeps it going until maxPasses.
            if (closed == 0 && remaining.size() >= current.size())
                break; // nothing moves any more
            current = remaining;
        }
    }

    // A press may be accepted before the window is gone, so the final count is taken after a
    // pause.
    co_await m_coordinator.sleep(kSettlePause);
    int left = 0;
    for (qint32 pid : pids) {
        const auto& [bundleID, appName] = names[pid];
        left += int(remainingWindows(pid, bundleID, appName, keeping).size());
    }
    // Windows opened meanwhile can make more remain than were found: with 4 at the start and 5
    // now, the result is 0, not -1.
    co_return std::max(0, total - left);
}

// Works in two rounds: the first picks a tab for each group, the second walks the list again so
// the result follows list order, not hash order. The stored pointers refer to the argument, which
// must not change during the call.
QList<LiveWindow> OtherWindows::windowsToClose(const QList<LiveWindow>& windows) {
    // Each group's tab to press: its first selected tab in list order, else its first tab.
    QHash<TabGroupKey, const LiveWindow*> chosen;
    for (const LiveWindow& window : windows) {
        const auto key = TabGroupKey::of(window);
        if (!key)
            continue;
        // For tabs A, B (selected) and C (selected), A is stored first, B replaces it, and C does
        // not, since a selected tab is already held.
        auto it = chosen.find(*key);
        if (it == chosen.end())
            chosen.insert(*key, &window);
        else if (window.tab->isSelected && !it.value()->tab->isSelected)
            it.value() = &window;
    }

    QList<LiveWindow> out;
    QSet<TabGroupKey> taken;
    for (const LiveWindow& window : windows) {
        const auto key = TabGroupKey::of(window);
        if (!key) {
            out.append(window);
            continue;
        }
        // The taken set keeps a group to one entry even if two listed windows share a handle.
        if (taken.contains(*key) || window.handle != chosen.value(*key)->handle)
            continue;
        taken.insert(*key);
        out.append(window);
    }
    return out;
}

QList<LiveWindow> OtherWindows::remainingWindows(qint32 pid, const QString& bundleID, const QString& appName,
                                                 const QSet<QString>& keeping) const {
    QList<LiveWindow> out;
    for (const LiveWindow& window : windowsOfProcess(pid, bundleID, appName)) {
        // Tests the identifier each window reports now, not the one the process was listed under.
        if (keeping.contains(window.bundleID) || isSpared(window.bundleID))
            continue;
        out.append(window);
    }
    return out;
}

// --- the restore step ---

QCoro::Task<void> RestoreCoordinator::handleOtherWindows(const QList<WindowLayout>& windows, const LiveByApp& liveByApp,
                                                         const WindowMatches& matches, const QList<RestoreApp>& plan,
                                                         RestoreReport& report) {
    // The step lives in this coroutine's frame until the await below completes. Inside the lambda,
    // this-> is required because the parameter named windows hides the member function.
    const OtherWindows step(*this, [this](qint32 pid) { return this->windows().applicationElement(pid); });
    co_await step.handleOtherWindows(windows, liveByApp, matches, plan, report);
}

} // namespace zenspan
