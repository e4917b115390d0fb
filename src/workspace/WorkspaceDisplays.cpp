#include "workspace/WorkspaceDisplays.h"

#include "model/DisplayResolution.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include "support/SwiftText.h"

#include <QSet>
#include <algorithm>

namespace zenspan {

namespace {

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
    return &resolution->display();
}

QList<DisplayRef> savedRefs(const Workspace& workspace) {
    QList<DisplayRef> refs;
    for (const WindowEntry* entry : workspace.windows())
        refs.append(entry->display());
    return refs;
}

// Found exactly or by match, unless the match is a display the workspace saved windows on as
// another display (two displays of one size: the one still connected does not stand in for the
// one that went).
const DisplayInfo* foundFor(const DisplayRef& ref, const std::optional<DisplayResolution>& resolution,
                            const QList<DisplayRef>& saved) {
    if (resolution && DisplayResolution::standsInForAnother(ref, *resolution, saved))
        return nullptr;
    return foundDisplay(resolution);
}

} // namespace

bool isSameDisplay(const DisplayRef& a, const DisplayRef& b) {
    if (a.uuid && b.uuid && *a.uuid == *b.uuid)
        return true;
    return a.width == b.width && a.height == b.height && text::canonical(a.name) == text::canonical(b.name);
}

QList<DisplayInfo> unmatchedDisplays(const QList<DisplayInfo>& reference,
                                     const QList<DisplayInfo>& displays) {
    QList<DisplayInfo> result;
    for (const DisplayInfo& d : displays) {
        const bool counterpart = std::any_of(reference.begin(), reference.end(), [&](const DisplayInfo& r) {
            return isSameDisplay(r.ref, d.ref);
        });
        if (!counterpart)
            result.append(d);
    }
    return result;
}

bool shouldKeepDisplaysAwake(const Workspace* workspace, const QList<DisplayInfo>& displays,
                             bool enabled) {
    if (!workspace || !enabled)
        return false;
    for (const WindowEntry* entry : workspace->windows()) {
        const auto resolution = DisplayResolution::resolve(entry->display(), displays);
        const DisplayInfo* display = foundDisplay(resolution);
        if (display && !display->isMain)
            return true;
    }
    return false;
}

QList<WindowEntry*> windowsResolvingTo(const Workspace& workspace, const DisplayInfo& display) {
    const QList<DisplayInfo> only{display};
    const QList<DisplayRef> saved = savedRefs(workspace);
    QList<WindowEntry*> result;
    for (WindowEntry* entry : entriesByOrder(workspace)) {
        if (foundFor(entry->display(), DisplayResolution::resolve(entry->display(), only), saved))
            result.append(entry);
    }
    return result;
}

QList<DisplayRef> missingDisplays(const Workspace& workspace, const QList<DisplayInfo>& connected) {
    QList<DisplayRef> result;
    const QList<DisplayRef> refs = savedRefs(workspace);
    for (const WindowEntry* entry : entriesByOrder(workspace)) {
        const DisplayRef saved = entry->display();
        if (foundFor(saved, DisplayResolution::resolve(saved, connected), refs))
            continue;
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
        const QString key = text::canonical(ref.name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        names.append(ref.name);
    }
    return names;
}

} // namespace zenspan
