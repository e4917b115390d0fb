#pragma once

#include <QCoreApplication>
#include <QFileInfo>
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

// The file name of this process's executable ("zenspan" once installed), empty without an
// application object.
inline QString ownProgramName() {
    return QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : QString();
}

// Whether a saved application of a workspace stands for Zenspan itself. Workspaces saved by a
// build started without its desktop entry hold it under its window class ("Zenspan") or under
// its program's name (`ownProgram`) rather than ownBundleID(). Such an entry is never launched,
// reported or listed.
inline bool isOwnSavedApplication(const QString& bundleID, const QString& ownProgram = ownProgramName()) {
    return bundleID.compare(ownBundleID(), Qt::CaseInsensitive) == 0
           || (!ownProgram.isEmpty() && bundleID == ownProgram);
}

} // namespace zenspan
