/*
 * Answers questions about a workspace's saved windows and the connected displays by resolving all
 * their display references together, because the matching is one to one and one window's answer
 * can depend on the others. Windows are put in saved order first, the references are resolved as
 * one list, and the results are read back by index. foundDisplay then drops fallbacks, so a window
 * shown on a substitute display counts as missing its own.
 */
#include "workspace/WorkspaceDisplays.h"

#include "model/DisplayResolution.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include "support/TextRules.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace zenspan {

namespace {

// Sorts a copy and leaves the workspace's list as it is. The sort is stable, so windows with equal
// order keep their place; missingDisplays breaks ties the same way.
QList<WindowEntry*> entriesByOrder(const Workspace& workspace) {
    QList<WindowEntry*> entries = workspace.windows();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WindowEntry* a, const WindowEntry* b) { return a->order() < b->order(); });
    return entries;
}

// Found exactly or by match; a fallback (or no display at all) is not found.
const DisplayInfo* foundDisplay(const std::optional<DisplayResolution>& resolution) {
    if (!resolution || !resolution->isFound())
        return nullptr;
    // The pointer is good only as long as the resolution it was taken from, so callers hold the
    // resolutions while they use it.
    return &resolution->display();
}

} // namespace

QList<std::optional<DisplayResolution>> resolveWindows(const QList<WindowEntry*>& windows,
                                                       const QList<DisplayInfo>& displays) {
    QList<DisplayRef> refs;
    refs.reserve(windows.size());
    for (const WindowEntry* entry : windows)
        refs.append(entry->display());
    return DisplayResolution::resolveAll(refs, displays);
}

QList<DisplayInfo> unmatchedDisplays(const QList<DisplayInfo>& reference,
                                     const QList<DisplayInfo>& displays) {
    QList<DisplayInfo> result;
    for (const DisplayInfo& d : displays) {
        const bool counterpart = std::any_of(reference.begin(), reference.end(), [&](const DisplayInfo& r) {
            return isSameDisplay(r.ref, d.ref);
        });
        // Only `reference` is searched, so the argument order matters: {A} against {A, B, B} gives
        // {B, B}, while the swapped call gives an empty list.
        if (!counterpart)
            result.append(d);
    }
    return result;
}

bool shouldKeepDisplaysAwake(const Workspace* workspace, const QList<DisplayInfo>& displays,
                             bool enabled) {
    if (!workspace || !enabled)
        return false;
    for (const auto& resolution : resolveWindows(entriesByOrder(*workspace), displays)) {
        const DisplayInfo* display = foundDisplay(resolution);
        if (display && !display->isMain)
            return true;
    }
    return false;
}

QList<WindowEntry*> windowsResolvingTo(const Workspace& workspace, const DisplayInfo& display,
                                       const QList<DisplayInfo>& among) {
    const QList<WindowEntry*> entries = entriesByOrder(workspace);
    const auto resolved = resolveWindows(entries, among.isEmpty() ? QList<DisplayInfo>{display} : among);
    QList<WindowEntry*> result;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const DisplayInfo* found = foundDisplay(resolved[i]);
        // This uses DisplayInfo's own equality, not isSameDisplay, so a `display` equal to no
        // entry of a non-empty `among` gets no windows.
        if (found && *found == display)
            result.append(entries[i]);
    }
    return result;
}

QList<DisplayRef> missingDisplays(const Workspace& workspace, const QList<DisplayInfo>& connected) {
    // Each saved display once, in the order of the window (by order) that first names it: equal
    // references resolve alike, so these resolve as the windows would, without going through
    // thousands of windows more than once.
    struct First {
        qint64 order;
        qsizetype index;
    };
    QHash<DisplayRef, First> firsts;
    const QList<WindowEntry*>& windows = workspace.windows();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        // The pair (order, index) reproduces the stable sort. If windows 0, 1 and 2 name one
        // display with orders 5, 2 and 2, the entry starts as (5, 0), becomes (2, 1), and stays
        // there because (2, 2) is not smaller.
        const First here{windows[i]->order(), i};
        const DisplayRef ref = windows[i]->display();
        const auto it = firsts.find(ref);
        if (it == firsts.end())
            firsts.insert(ref, here);
        else if (std::pair(here.order, here.index) < std::pair(it->order, it->index))
            *it = here;
    }
    QList<std::pair<First, DisplayRef>> inOrder;
    inOrder.reserve(firsts.size());
    for (auto it = firsts.cbegin(); it != firsts.cend(); ++it)
        inOrder.append({it.value(), it.key()});
    // A QHash iterates in no defined order, so the saved order is restored here. Indexes are
    // unique, which leaves no ties for an unstable sort to shuffle.
    std::sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.order, a.first.index) < std::pair(b.first.order, b.first.index);
    });
    QList<DisplayRef> refs;
    refs.reserve(inOrder.size());
    for (const auto& [first, ref] : inOrder)
        refs.append(ref);

    QList<DisplayRef> result;
    const auto resolved = DisplayResolution::resolveAll(refs, connected);
    for (qsizetype i = 0; i < refs.size(); ++i) {
        const DisplayRef& saved = refs[i];
        if (foundDisplay(resolved[i]))
            continue;
        // The hash merged only equal references. Two that differ can still be the same display,
        // and the earlier one is kept.
        const bool known = std::any_of(result.begin(), result.end(),
                                       [&](const DisplayRef& r) { return isSameDisplay(r, saved); });
        if (!known)
            result.append(saved);
    }
    return result;
}

QStringList missingDisplayNames(const Workspace& workspace, const QList<DisplayInfo>& connected) {
    QStringList names;
    QSet<QString> seen;
    for (const DisplayRef& ref : missingDisplays(workspace, connected)) {
        // Names are compared in canonical form but returned as saved, so displays whose names
        // share a key give one entry, in the first one's spelling.
        const QString key = text::canonical(ref.name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        names.append(ref.name);
    }
    return names;
}

} // namespace zenspan
