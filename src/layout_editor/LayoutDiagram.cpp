/*
 * Sorts saved windows into display boxes: one for each connected display, plus one for each saved
 * display whose windows could not be placed on a connected one. build first gathers the tab groups
 * and picks a member to stand for each, then resolves all saved displays together, turns each
 * remaining window into a Window in its box's list, and finally assembles the boxes. Input runs
 * front to back while a box's windows run back to front, so rowSources walks them in reverse to
 * recover the input order. The sources are positions in the list given to build and mean nothing
 * for another list.
 */
#include "layout_editor/LayoutDiagram.h"

#include "model/DisplayResolution.h"
#include "model/WindowPosition.h"

#include <QHash>
#include <QLocale>
#include <cmath>
#include <QSet>
#include <algorithm>

namespace zenspan::LayoutDiagram {

namespace {

// The default text of a double: whole numbers keep one decimal ("1512.0"); others are written
// in the shortest form that reads back the same.
QString doubleText(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e16)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// An empty key means "not in a tab group"; a tabbed window's key has at least the '#'. The bundle
// ID is part of the key so that equal group numbers in two applications stay apart.
QString tabKey(const WindowLayout& w) {
    if (!w.tab)
        return {};
    return w.bundleID + QLatin1Char('#') + QString::number(w.tab->group);
}

// Same saved display: equal uuid (or both without), equal name, width and height.
bool sameSavedDisplay(const DisplayRef& a, const DisplayRef& b) {
    // Sizes must match exactly: one UUID saved at widths 1512 and 1920 gives two groups with the
    // same display key, which uniqueID then tells apart.
    return a.uuid == b.uuid && a.name == b.name && a.width == b.width && a.height == b.height;
}

// Makes `id` unique among `taken` by appending " #2", " #3", ...
QString uniqueID(const QString& id, QSet<QString>& taken) {
    QString candidate = id;
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = id + QStringLiteral(" #") + QString::number(n);
    taken.insert(candidate);
    return candidate;
}

} // namespace

QList<QList<int>> Display::rowSources() const {
    QList<QList<int>> rows;
    rows.reserve(windows.size());
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        rows.append(it->sources);
    return rows;
}

QString displayKey(const DisplayRef& ref) {
    if (ref.uuid)
        return *ref.uuid;
    return ref.name + QLatin1Char('|') + doubleText(ref.width) + QLatin1Char('x') + doubleText(ref.height);
}

QList<Display> build(const QList<WindowLayout>& windows, const QList<DisplayInfo>& displays,
                     const QList<std::optional<QByteArray>>& pictures) {
    // Tab groups: count and members in input order.
    QHash<QString, int> counts;
    QHash<QString, QList<int>> members;
    QHash<QString, int> representative;
    for (int i = 0; i < windows.size(); ++i) {
        const QString key = tabKey(windows[i]);
        if (key.isEmpty())
            continue;
        counts[key] += 1;
        members[key].append(i);
        // The first selected member in input order, the frontmost, wins if several are marked
        // selected.
        if (windows[i].tab->isSelected && !representative.contains(key))
            representative.insert(key, i);
    }
    // A group with no selected member is represented by its frontmost one.
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (!representative.contains(it.key()))
            representative.insert(it.key(), it->first());
    }

    // Connected displays, left to right (stable), and where their windows go.
    QList<DisplayInfo> connected = displays;
    std::stable_sort(connected.begin(), connected.end(),
                     [](const DisplayInfo& a, const DisplayInfo& b) { return a.frame.left() < b.frame.left(); });
    // Parallel to connected by index, so the sort has to come first.
    QList<QList<Window>> connectedWindows(connected.size());
    struct SavedGroup {
        DisplayRef ref;
        QList<Window> windows;
    };
    QList<SavedGroup> saved;

    // The saved displays resolved together: a display that is one of them stands in for no other.
    QList<DisplayRef> refs;
    refs.reserve(windows.size());
    for (const WindowLayout& w : windows)
        refs.append(w.display);
    const QList<std::optional<DisplayResolution>> resolutions = DisplayResolution::resolveAll(refs, displays);

    QStringList bundles;
    QSet<QString> takenKeys;
    int folded = 0;
    for (int i = 0; i < windows.size(); ++i) {
        const WindowLayout& w = windows[i];
        const QString key = tabKey(w);
        if (!key.isEmpty()) {
            // A group takes the stacking place of its representative: with members at 1 and 4 and
            // 4 selected, 1 is skipped and the group is added at 4.
            if (representative.value(key) != i || takenKeys.contains(key))
                continue;
            takenKeys.insert(key);
        }
        Window out;
        // Counted after the skip above, so ids have no gaps and can differ from i.
        out.id = folded++;
        qsizetype appIndex = bundles.indexOf(w.bundleID);
        if (appIndex < 0) {
            bundles.append(w.bundleID);
            appIndex = bundles.size() - 1;
        }
        out.appIndex = int(appIndex);
        const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
        // Edges are clamped rather than the width: x = -0.1 with width 0.5 gives 0 to 0.4, so
        // width 0.4. A frame wholly outside collapses to zero width or height.
        const double left = clamp01(w.frame.x), right = clamp01(w.frame.x + w.frame.width);
        const double top = clamp01(w.frame.y), bottom = clamp01(w.frame.y + w.frame.height);
        out.frame = UnitRect{left, top, right - left, bottom - top};
        out.positionLabel = WindowPosition(w.frame).label();
        out.appName = w.appName;
        out.title = w.title;
        out.tabCount = key.isEmpty() ? 1 : counts.value(key);
        out.sources = key.isEmpty() ? QList<int>{i} : members.value(key);
        if (i < pictures.size())
            out.thumbnail = pictures[i];

        const std::optional<DisplayResolution>& resolution = resolutions[i];
        bool placed = false;
        if (resolution && resolution->isFound()) {
            for (qsizetype d = 0; d < connected.size(); ++d) {
                if (connected[d] == resolution->display()) {
                    connectedWindows[d].append(out);
                    placed = true;
                    break;
                }
            }
        }
        // Also reached when a display was found but equals none of the connected ones, so no
        // window is dropped.
        if (!placed) {
            auto group = std::find_if(saved.begin(), saved.end(),
                                      [&](const SavedGroup& g) { return sameSavedDisplay(g.ref, w.display); });
            if (group == saved.end()) {
                saved.append(SavedGroup{w.display, {}});
                // Appending may move the list's storage, so the iterator is taken afresh.
                group = saved.end() - 1;
            }
            group->windows.append(out);
        }
    }

    QList<Display> result;
    result.reserve(connected.size() + saved.size());
    QSet<QString> ids;
    const auto reversed = [](QList<Window> list) {
        std::reverse(list.begin(), list.end());
        return list;
    };
    // A connected display gets a box even without windows; a saved one exists only because a
    // window needed it.
    for (qsizetype d = 0; d < connected.size(); ++d) {
        Display box;
        box.ref = connected[d].ref;
        box.id = uniqueID(displayKey(box.ref), ids);
        box.name = box.ref.name;
        box.size = QSizeF(box.ref.width, box.ref.height);
        box.isMain = connected[d].isMain;
        box.isConnected = true;
        box.windows = reversed(connectedWindows[d]);
        result.append(box);
    }
    for (const SavedGroup& g : saved) {
        Display box;
        box.ref = g.ref;
        box.id = uniqueID(QStringLiteral("saved:") + displayKey(g.ref), ids);
        box.name = g.ref.name;
        box.size = QSizeF(g.ref.width, g.ref.height);
        box.isMain = false;
        box.isConnected = false;
        box.windows = reversed(g.windows);
        result.append(box);
    }
    return result;
}

} // namespace zenspan::LayoutDiagram
