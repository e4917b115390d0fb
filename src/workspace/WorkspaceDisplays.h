#pragma once

#include "model/DisplayInfo.h"
#include "model/DisplayRef.h"
#include "model/DisplayResolution.h"

#include <QList>
#include <QStringList>

namespace zenspan {

class Workspace;
class WindowEntry;

// How a workspace's saved windows relate to the displays connected now. Pure: they read the
// workspace's saved windows and the display lists and change nothing. A workspace's saved
// displays are resolved together, one to one (DisplayResolution::resolveAll): a connected
// display that is one saved display does not also stand in for another.

// One resolution per window of `windows` (saved windows of one workspace, in saved order), in
// that order; all absent when `displays` is empty.
QList<std::optional<DisplayResolution>> resolveWindows(const QList<WindowEntry*>& windows,
                                                       const QList<DisplayInfo>& displays);

// The displays of `displays`, in its order, with no counterpart (same display) in `reference`.
// Repeats inside `displays` are kept. The display watcher passes (previous, current) for
// displays that are new or came back.
QList<DisplayInfo> unmatchedDisplays(const QList<DisplayInfo>& reference,
                                     const QList<DisplayInfo>& displays);

// Whether to keep the displays awake: only with a workspace and the setting on, and when one of
// its saved windows lies on a connected display (found exactly or by match, not by fallback)
// other than the main one.
bool shouldKeepDisplaysAwake(const Workspace* workspace, const QList<DisplayInfo>& displays,
                             bool enabled);

// The workspace's saved windows whose display is `display` (exactly or by match), by saved
// order: the workspace's saved displays resolved one to one against `among`, the displays
// connected with it (that display alone when empty).
QList<WindowEntry*> windowsResolvingTo(const Workspace& workspace, const DisplayInfo& display,
                                       const QList<DisplayInfo>& among = {});

// The saved displays of the workspace's windows that are not connected (they resolve only as a
// fallback, or not at all with no display), each display once, in saved window order; the
// first window's record of a display is the one kept.
QList<DisplayRef> missingDisplays(const Workspace& workspace, const QList<DisplayInfo>& connected);

// The names of missingDisplays(), each name once. Empty when every saved display is present.
QStringList missingDisplayNames(const Workspace& workspace, const QList<DisplayInfo>& connected);

} // namespace zenspan
