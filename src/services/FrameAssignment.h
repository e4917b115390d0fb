#pragma once

#include "services/LiveWindow.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace zenspan {

// Pairs the windows a script reports (bounds, and maybe names) with the listed live windows by
// comparing frames, with titles breaking near-ties.
struct FrameAssignment {
    // One candidate pairing.
    struct Pair {
        int script = 0;       // index into the script's windows
        int live = 0;         // index into the live windows
        double distance = 0; // frame distance, plus the title penalty
    };

    // Script index -> live index; no live index is used twice. `titles`, when given, runs
    // parallel to `script` (it may be shorter; entries may be absent).
    static QHash<int, int> assign(const QList<QRectF>& script,
                                  const std::optional<QList<std::optional<QString>>>& titles,
                                  const QList<LiveWindow>& live);
    static QHash<int, int> assign(const QList<QRectF>& script, const QList<LiveWindow>& live) {
        return assign(script, std::nullopt, live);
    }
};

} // namespace zenspan
