#pragma once

#include <QString>

namespace zenspan {

// Zenspan's own identifier (its desktop-entry id): the switch never hides or closes Zenspan,
// and Auto Save never adds it to a workspace.
inline QString ownBundleID() { return QStringLiteral("zenspan"); }

// Whether an application is Zenspan itself: by its identifier, or by its process (`ownPid` is
// this process's id). A build started without its desktop entry installed has windows whose
// identifier is not ownBundleID(), but they are still shown by this process.
inline bool isOwnApplication(const QString& bundleID, qint32 pid, qint32 ownPid) {
    return bundleID == ownBundleID() || (pid > 0 && pid == ownPid);
}

} // namespace zenspan
