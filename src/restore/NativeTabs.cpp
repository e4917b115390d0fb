#include "restore/NativeTabs.h"

#include "services/WindowIdentity.h"
#include "services/WindowService.h"
#include "support/Clock.h"

#include <QHashFunctions>
#include <algorithm>
#include <chrono>

namespace zenspan {

using namespace std::chrono_literals;

namespace {

// Blocking pauses while a tab is moved out, so the application can follow each step.
constexpr auto kAfterActivating = 200ms;
constexpr auto kAfterSelecting = 80ms;
constexpr auto kAfterMakingMain = 80ms;
// The pause after the tabs were moved, before their applications are read again.
constexpr auto kAfterSplitting = 250ms;

} // namespace

std::optional<TabGroupKey> TabGroupKey::of(const LiveWindow& window) {
    if (!window.tab)
        return std::nullopt;
    return TabGroupKey{window.handle.pid, window.tab->group};
}

QString TabGroupKey::text() const {
    return QString::number(pid) + QLatin1Char('#') + QString::number(group);
}

size_t qHash(const TabGroupKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.pid, key.group);
}

const QString NativeTabs::windowMenu = QStringLiteral("Window");
const QString NativeTabs::moveTabItem = QStringLiteral("Move Tab to New Window");

int NativeTabs::tabIndex(const LiveWindow& window) {
    return window.tab ? window.tab->index : 0;
}

void NativeTabs::sortByTabIndex(QList<LiveWindow>& windows) {
    std::stable_sort(windows.begin(), windows.end(),
                     [](const LiveWindow& a, const LiveWindow& b) { return tabIndex(a) < tabIndex(b); });
}

void NativeTabs::sortByTabIndex(QList<WindowMatcher::Match>& matches) {
    std::stable_sort(matches.begin(), matches.end(), [](const WindowMatcher::Match& a, const WindowMatcher::Match& b) {
        return tabIndex(a.window) < tabIndex(b.window);
    });
}

QList<std::pair<QString, QList<WindowMatcher::Match>>> NativeTabs::orderedGroups(const Matches& matches) {
    QList<std::pair<QString, QList<WindowMatcher::Match>>> groups;
    QHash<QString, qsizetype> at;
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        const auto key = TabGroupKey::of(it.value());
        if (!key)
            continue;
        const QString text = key->text();
        auto found = at.constFind(text);
        if (found == at.cend()) {
            at.insert(text, groups.size());
            groups.append({text, {}});
            found = at.constFind(text);
        }
        groups[found.value()].second.append(WindowMatcher::Match{it.key(), it.value()});
    }
    return groups;
}

QHash<QString, QList<WindowMatcher::Match>> NativeTabs::groupByTabGroup(const Matches& matches) {
    QHash<QString, QList<WindowMatcher::Match>> out;
    for (auto& [key, members] : orderedGroups(matches))
        out.insert(key, members);
    return out;
}

QString NativeTabs::savedTabGroupKey(const QList<WindowLayout>& saved, int position) {
    if (position >= 0 && position < saved.size()) {
        if (const auto& tab = saved[position].tab)
            return QStringLiteral("group") + QString::number(tab->group);
    }
    return QStringLiteral("solo") + QString::number(position);
}

QList<LiveWindow> NativeTabs::matchTabGroups(const QList<WindowLayout>& saved, const Matches& matches) {
    QList<LiveWindow> result;
    for (const auto& [groupKey, members] : orderedGroups(matches)) {
        // The group's matches by the saved group they stand for, each saved key at the place of
        // its first member.
        QStringList keys;
        QHash<QString, QList<WindowMatcher::Match>> bySaved;
        for (const WindowMatcher::Match& m : members) {
            const QString key = savedTabGroupKey(saved, m.savedIndex);
            if (!bySaved.contains(key))
                keys.append(key);
            bySaved[key].append(m);
        }
        if (keys.size() < 2)
            continue; // as it was saved

        // The leftmost matched tab keeps its saved group in the live group (first met on a tie).
        const WindowMatcher::Match* keeper = &members.first();
        for (const WindowMatcher::Match& m : members) {
            if (tabIndex(m.window) < tabIndex(keeper->window))
                keeper = &m;
        }
        const QString kept = savedTabGroupKey(saved, keeper->savedIndex);
        for (const QString& key : keys) {
            if (key == kept)
                continue;
            QList<WindowMatcher::Match> leaving = bySaved.value(key);
            sortByTabIndex(leaving);
            for (const WindowMatcher::Match& m : leaving)
                result.append(m.window);
        }
    }
    sortByTabIndex(result);
    return result;
}

NativeTabs::PlacementPlan NativeTabs::placementPlan(const QList<WindowLayout>& saved, const Matches& matches) {
    PlacementPlan plan;
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        if (!it.value().tab)
            plan.representatives.insert(it.key());
    }
    for (const auto& [groupKey, members] : orderedGroups(matches)) {
        int smallest = members.first().savedIndex;
        for (const WindowMatcher::Match& m : members)
            smallest = std::min(smallest, m.savedIndex);
        plan.representatives.insert(smallest);
    }
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        const LiveWindow& live = it.value();
        if (!live.tab || live.tab->isSelected)
            continue;
        const int position = it.key();
        if (position < 0 || position >= saved.size())
            continue;
        const auto& savedTab = saved[position].tab;
        if (savedTab && savedTab->isSelected)
            plan.tabsToSelect.append(live);
    }
    return plan;
}

// --- TabSplitter ---

TabSplitter::TabSplitter(const RestoreCoordinator& coordinator, ApplicationElement applicationElement)
    : m_coordinator(coordinator), m_applicationElement(std::move(applicationElement)) {}

void TabSplitter::moveTabToNewWindow(const LiveWindow& tab) const {
    if (!tab.handle.tabButton)
        return;
    WindowService& windows = m_coordinator.windows();
    Clock& clock = m_coordinator.clock();
    const qint32 pid = tab.handle.pid;

    m_coordinator.launch().activate(pid);
    clock.blockFor(kAfterActivating);
    windows.press(*tab.handle.tabButton); // selects the tab
    clock.blockFor(kAfterSelecting);
    if (tab.handle.element) {
        // The menu command acts on the main window's current tab.
        windows.raise(tab);
        windows.makeMain(tab);
        clock.blockFor(kAfterMakingMain);
    }
    if (!m_applicationElement)
        return;
    const std::optional<AXElement> application = m_applicationElement(pid);
    if (!application)
        return;
    if (const auto item = windows.menuItem(*application, NativeTabs::windowMenu, NativeTabs::moveTabItem))
        windows.press(*item);
}

QCoro::Task<WindowMatches> TabSplitter::separateTabs(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                                     LiveByApp& liveByApp, const RunningApps& running,
                                                     ReopenRecord& record) const {
    const QList<LiveWindow> toSplit = NativeTabs::matchTabGroups(windows, matches);
    if (toSplit.isEmpty())
        co_return matches;

    for (const LiveWindow& tab : toSplit)
        moveTabToNewWindow(tab);
    co_await m_coordinator.sleep(kAfterSplitting);

    // Read the applications of the split tabs again; a process no longer listed in `running`
    // is passed over.
    QList<qint32> pids;
    for (const LiveWindow& tab : toSplit) {
        if (!pids.contains(tab.handle.pid))
            pids.append(tab.handle.pid);
    }
    QHash<qint32, QString> reread; // process id -> its key in liveByApp
    for (qint32 pid : pids) {
        const std::optional<RunningApp> app = RestoreCoordinator::runningWithPid(running, pid);
        if (!app)
            continue;
        liveByApp.insert(app->bundleID, m_coordinator.windowsOf(*app));
        reread.insert(pid, app->bundleID);
    }

    // The content step's pairings in the applications read again hold stale window values (a
    // split tab is no window of a group any more). Each keeps its pairing with the window found
    // again by identity; one that cannot be found goes back to ordinary matching, so that its
    // saved window is not left without a window while that window counts as unmatched.
    QList<WindowHandle> splitHandles;
    for (const LiveWindow& tab : toSplit)
        splitHandles.append(tab.handle);
    for (auto it = record.assigned.begin(); it != record.assigned.end();) {
        const qint32 pid = it.value().handle.pid;
        std::optional<LiveWindow> fresh;
        if (reread.contains(pid)) {
            const WindowIdentity identity = WindowIdentity::of(it.value());
            for (const LiveWindow& window : liveByApp.value(reread.value(pid))) {
                if (window.handle.pid == pid && WindowIdentity::of(window) == identity) {
                    fresh = window;
                    break;
                }
            }
        } else if (!splitHandles.contains(it.value().handle)) {
            ++it; // not touched by the split
            continue;
        }
        if (fresh) {
            it.value() = *fresh;
            ++it;
        } else {
            record.fallback.insert(it.key());
            it = record.assigned.erase(it);
        }
    }

    co_return m_coordinator.matchWindows(windows, liveByApp, record.assigned, record.fallback);
}

// --- the restore step ---

QCoro::Task<WindowMatches> RestoreCoordinator::separateTabs(const QList<WindowLayout>& windows,
                                                            const WindowMatches& matches, LiveByApp& liveByApp,
                                                            const RunningApps& running, ReopenRecord& record) {
    const TabSplitter splitter(*this, [this](qint32 pid) { return this->windows().applicationElement(pid); });
    co_return co_await splitter.separateTabs(windows, matches, liveByApp, running, record);
}

} // namespace zenspan
