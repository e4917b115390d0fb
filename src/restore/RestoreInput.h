#pragma once

#include "model/WindowLayout.h"
#include "services/LaunchProfileContent.h"

#include <QList>
#include <QString>

namespace zenspan {

class Workspace;

// One application that a restore concerns, with what its launch profile opens once it runs
// (empty when nothing is to be opened).
struct RestoreApp {
    QString bundleID;
    QString name;                   // shown in progress and in the report
    LaunchProfileContent profile;

    friend bool operator==(const RestoreApp&, const RestoreApp&) = default;
};

size_t qHash(const RestoreApp& app, size_t seed = 0) noexcept;

// A workspace turned into plain values for a switch: its applications and its saved windows in
// saved order. A saved window's position in `windows` is its identity for the whole restore.
struct RestoreInput {
    QList<RestoreApp> apps;
    QList<WindowLayout> windows;

    friend bool operator==(const RestoreInput&, const RestoreInput&) = default;
};

// The saved windows of `workspace` that a switch restores, sorted by order (stable), as stored:
// all but Zenspan's own, which earlier versions may have saved. The restore input's windows are
// these, position for position.
QList<WindowLayout> switchedLayouts(const Workspace& workspace);

// The restore input of `workspace` (read on the GUI thread; changes nothing):
//  - switchedLayouts(), without the content the workspace switched off (its content kinds and
//    its content-off applications);
//  - each launch profile's terminal command moved onto the first saved terminal window of its
//    application that starts in the profile's folder (profiles by order, stable);
//  - one application per launch profile, in profile order, keeping the profile's content only
//    when none of the application's saved windows carries content or a document; then one per
//    saved window, in window order, with an empty profile; only the first entry per bundle
//    identifier is kept, and none for Zenspan itself.
RestoreInput restoreInput(const Workspace& workspace);

} // namespace zenspan
