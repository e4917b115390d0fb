/*
 * Tallies one application's saved windows by content in a single pass over the layouts.
 */
#include "model/SavedContentCounts.h"

#include "model/SavedStateOption.h"
#include "platform/linux/KnownApplications.h"

namespace zenspan {

SavedContentCounts::SavedContentCounts(const QList<WindowLayout>& layouts, const QString& bundleID)
{
    const bool isFinder = KnownApplications::isFileManager(bundleID);
    for (const WindowLayout& layout : layouts) {
        if (layout.bundleID != bundleID)
            continue;
        ++windows;
        // State wins over a document: a window with both is counted by its state alone.
        if (!layout.state) {
            if (layout.document)
                ++documents;
            else
                ++layoutOnly;
            continue;
        }
        // Browser and terminal states count entries, not windows: 3 URLs add 3 to tabs but 1 to
        // windows.
        if (const auto* b = layout.state->browser())
            tabs += b->urls.size();
        else if (layout.state->project())
            ++(isFinder ? folders : projects);
        else if (const auto* t = layout.state->terminal())
            folders += t->directories.size();
    }
}

} // namespace zenspan
