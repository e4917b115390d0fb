#pragma once

#include "model/WindowLayout.h"
#include "platform/AXElement.h"
#include "restore/RestoreCoordinator.h"
#include "services/WindowMatcher.h"
#include "services/LiveWindow.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace zenspan {

// One live native tab group: the process and the group number the window service gave the
// group within that process.
struct TabGroupKey {
    qint32 pid = 0;
    int group = 0;

    // The group of a window that is a native tab; none for any other window.
    static std::optional<TabGroupKey> of(const LiveWindow& window);
    // "<pid>#<group>", e.g. "812#1", the form used as a dictionary key.
    QString text() const;

    friend bool operator==(const TabGroupKey&, const TabGroupKey&) = default;
};

size_t qHash(const TabGroupKey& key, size_t seed = 0) noexcept;

// Recognising live tab groups that hold tabs the workspace had in separate windows, and which
// tab of each group stands for the group when placing. Pure functions over the matches.
class NativeTabs {
public:
    NativeTabs() = delete;

    // Saved position -> the live window that stands for it.
    using Matches = WindowMatches;

    // The title of the "Window" menu and its item that moves the current tab into a window of
    // its own.
    static const QString windowMenu;
    static const QString moveTabItem;

    // The window's place in its tab bar; 0 for a window that is not a tab.
    static int tabIndex(const LiveWindow& window);
    // Stable sorts by tab index (windows that are not tabs count as index 0).
    static void sortByTabIndex(QList<LiveWindow>& windows);
    static void sortByTabIndex(QList<WindowMatcher::Match>& matches);

    // The matches of each live tab group, by the group's text key. Matched windows that are
    // not tabs are left out.
    static QHash<QString, QList<WindowMatcher::Match>> groupByTabGroup(const Matches& matches);

    // "solo<position>" for a saved window that was not a tab, "group<n>" for one that was a tab
    // of saved group n. Matched tabs belong together exactly when these are equal.
    static QString savedTabGroupKey(const QList<WindowLayout>& saved, int position);

    // The matched live tabs that must leave their group because it holds tabs of more than one
    // saved window or saved group: all but the saved group of the leftmost matched tab, sorted
    // by tab index.
    static QList<LiveWindow> matchTabGroups(const QList<WindowLayout>& saved, const Matches& matches);

    struct PlacementPlan {
        // The saved positions whose windows are moved: every matched window that is not a tab,
        // and the smallest saved position of each live tab group.
        QSet<int> representatives;
        // Tabs that were the selected tab of their saved group but are not selected now, by
        // saved position.
        QList<LiveWindow> tabsToSelect;
    };
    static PlacementPlan placementPlan(const QList<WindowLayout>& saved, const Matches& matches);

private:
    friend class TabSplitter;
    // The live tab groups with their matches, each group at the place of its smallest saved
    // position, its matches by saved position.
    static QList<std::pair<QString, QList<WindowMatcher::Match>>> orderedGroups(const Matches& matches);
};

// Moves native tabs out of their group into windows of their own through the application's
// "Window" menu, and redoes the match of a restore afterwards. Works for one restore, over its
// coordinator's services; nothing is kept between restores.
class TabSplitter {
public:
    // The Accessibility element of the application with a process id (where its menu bar
    // hangs); none when it cannot be had.
    using ApplicationElement = std::function<std::optional<AXElement>(qint32 pid)>;

    // Without `applicationElement` no menu command can be found, so tabs stay in their groups.
    explicit TabSplitter(const RestoreCoordinator& coordinator, ApplicationElement applicationElement = {});

    // Asks the tab's application to move the tab into a window of its own: activates the
    // application, selects the tab, makes its window main, then presses "Move Tab to New
    // Window" of its "Window" menu. Blocks the calling thread 200 + 80 (+ 80 with a window
    // element) ms, so the application can follow. A tab without a tab button is passed over;
    // every failure is silent (the tab then stays where it is).
    void moveTabToNewWindow(const LiveWindow& tab) const;

    // Splits off the matched tabs that must stand alone (NativeTabs::matchTabGroups), pauses
    // 0.25 s, re-reads the applications of the split tabs into `liveByApp` and matches again.
    // A window the content step paired with a saved window keeps that pairing when it is found
    // again by identity in the fresh list; one that is not found is handed back to ordinary
    // matching (into `record.fallback`), so its saved window can still find it by title or
    // order. Without tabs to split, `matches` come back unchanged and nothing pauses.
    QCoro::Task<WindowMatches> separateTabs(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                            LiveByApp& liveByApp, const RunningApps& running,
                                            ReopenRecord& record) const;

private:
    const RestoreCoordinator& m_coordinator;
    ApplicationElement m_applicationElement;
};

} // namespace zenspan
