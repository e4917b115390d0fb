/*
 * Pairs new windows with previous ones greedily, going from the strictest test to the loosest, and
 * copies the identity of each match. All passes share one list of unused previous windows, so what
 * a strict test has claimed is gone for the looser ones. Within a pass, new windows are served in
 * list order.
 */
#include "model/WindowIDCarryOver.h"

#include <functional>

namespace zenspan {

QList<std::optional<QUuid>> WindowIDCarryOver::assignIDs(const QList<Previous>& previous,
                                                         const QList<WindowLayout>& newLayouts)
{
    QList<std::optional<QUuid>> result(newLayouts.size());
    // Indexes into previous, kept ascending, so among several matches the earliest previous window
    // wins.
    QList<qsizetype> free;
    free.reserve(previous.size());
    for (qsizetype i = 0; i < previous.size(); ++i)
        free.append(i);

    using Test = std::function<bool(const WindowLayout&, const WindowLayout&)>;
    // The order matters: the last test accepts any pair of the same application and, run earlier,
    // would use up windows that a document match needs.
    const Test passes[] = {
        [](const WindowLayout& p, const WindowLayout& n) {
            return p.document && n.document && *p.document == *n.document;
        },
        [](const WindowLayout& p, const WindowLayout& n) {
            return p.state && n.state && *p.state == *n.state;
        },
        [](const WindowLayout& p, const WindowLayout& n) {
            return !p.title.isEmpty() && p.title == n.title;
        },
        [](const WindowLayout&, const WindowLayout&) { return true; },
    };

    for (const Test& test : passes) {
        for (qsizetype n = 0; n < newLayouts.size(); ++n) {
            if (result[n])
                continue;
            const WindowLayout& layout = newLayouts[n];
            for (qsizetype f = 0; f < free.size(); ++f) {
                const Previous& candidate = previous[free[f]];
                if (candidate.first.bundleID != layout.bundleID || !test(candidate.first, layout))
                    continue;
                // A previous window without identity is used up all the same; the new window
                // then stays open for the later passes.
                result[n] = candidate.second;
                // The loop ends right after this removal, so f is not used on the shortened list.
                free.removeAt(f);
                break;
            }
        }
    }
    return result;
}

} // namespace zenspan
