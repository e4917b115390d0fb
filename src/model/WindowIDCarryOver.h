#pragma once

#include "model/WindowLayout.h"

#include <QList>
#include <QUuid>
#include <optional>
#include <utility>

namespace zenspan {

// Hands the sync identities of replaced window entries on to the new windows that most likely
// are the same windows, so that their sync records are updated rather than deleted and re-sent.
struct WindowIDCarryOver {
    // A previous window: its layout and the sync identity of its entry (absent when it never
    // had one).
    using Previous = std::pair<WindowLayout, std::optional<QUuid>>;

    // One result per new layout, in order: the identity it continues, or none. Same bundle
    // identifier always; passes by equal document, equal saved content, equal non-empty title,
    // then application alone; each previous window is used at most once.
    static QList<std::optional<QUuid>> assignIDs(const QList<Previous>& previous,
                                                 const QList<WindowLayout>& newLayouts);
};

} // namespace zenspan
