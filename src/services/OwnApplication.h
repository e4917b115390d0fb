#pragma once

#include <QString>

namespace zenspan {

// Zenspan's own identifier (its desktop-entry id): the switch never hides or closes Zenspan,
// and Auto Save never adds it to a workspace.
inline QString ownBundleID() { return QStringLiteral("zenspan"); }

} // namespace zenspan
