#pragma once

#include "model/DisplayInfo.h"
#include "model/DisplayResolution.h"
#include "model/WindowLayout.h"
#include "restore/RestoreCoordinator.h"
#include "restore/RestoreReport.h"
#include "services/LiveWindow.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// The last window steps of a restore before other windows are dealt with: placing every
// matched window on its saved display and frame (one outcome per saved window), raising the
// placed windows in saved order, and settling the windows of launched applications that moved
// away again. Works for one restore over its coordinator's services and settings
// (raisesWindows, activatesFrontApp, sleep, progress).
class WindowPlacement {
public:
    explicit WindowPlacement(const RestoreCoordinator& coordinator);

    // Places one saved window's matched live window on `display`, what its saved display
    // resolves to: a full-screen window is left alone (skipped), no display gives
    // skipped(noDisplays), a minimized window is un-minimized, and the frame is set: placed (on
    // the resolved display, fallback or not) or failed(moveRefused).
    WindowRestoreOutcome place(const WindowLayout& saved, const LiveWindow& live,
                               const std::optional<DisplayResolution>& display) const;

    // Gives every saved window its outcome, in saved order: each live tab group is moved once
    // (by its smallest saved position) and its tabs share that outcome; reports
    // placing(done, total) after each saved window; selects the saved selected tabs again; then
    // raises the placed representatives (after 0.45 s when a matched window was minimized).
    QCoro::Task<QList<RestoreReport::WindowResult>> placeWindows(const QList<WindowLayout>& windows,
                                                                 const WindowMatches& matches,
                                                                 const RunningApps& running,
                                                                 const QSet<int>& reopened,
                                                                 const QSet<int>& missingDocuments) const;

    // Raises `windows` (saved order, front first) from the back to the front, pausing 0.05 s
    // before each window of another process than the one before it, then activates the front
    // window's application when activatesFrontApp is on. Nothing when raisesWindows is off.
    QCoro::Task<void> raiseWindows(QList<LiveWindow> windows) const;

    // After 1.5 s, sets again the frame of every matched window of a launched application that
    // now lies more than 2 points away from its target. Full-screen windows are left alone, as
    // placing leaves them. Without such windows it returns at once.
    QCoro::Task<void> settleWindows(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                    const QSet<QString>& launched, const RunningApps& running) const;

    // Reads the windows placed in `results` again and turns the outcome of each one that is not
    // at its target frame (by more than kLandingTolerance; its size only when the window
    // changed size at all, so that a window of fixed size counts once it moved) or is still
    // minimized into failed(moveRefused). A window manager may take a move and leave the
    // window where it was (a tiling one keeps it in its tile) or put it elsewhere. Windows that
    // are off are looked at again a few times, 0.25 s apart, in case the window manager is
    // still busy with them; a window that has gone keeps its outcome.
    QCoro::Task<void> checkLanding(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                   const RunningApps& running, QList<RestoreReport::WindowResult>& results) const;
    // How far a placed window may lie from its frame: window managers snap sizes to the
    // client's size steps (a terminal's character cells).
    static constexpr double kLandingTolerance = 24;

    // The displays that the saved displays of one restore's windows resolve to, resolved
    // together (one to one), one per window. `workspace`: the saved displays of all the
    // workspace's windows, in saved order, when the restore brings back only some of them:
    // resolved first, so that each window gets the display the whole layout gives it.
    static QList<std::optional<DisplayResolution>> resolveDisplays(const QList<WindowLayout>& windows,
                                                                   const QList<DisplayInfo>& displays,
                                                                   const QList<DisplayRef>& workspace = {});
    // The screen frame a saved window is placed at: its unit frame in the visible frame of the
    // display its saved display resolves to. None when no display resolves or the unit frame
    // cannot be placed.
    static std::optional<QRectF> targetFrame(const WindowLayout& saved, const std::optional<DisplayResolution>& display);
    // The same for a window restored alone.
    static std::optional<QRectF> targetFrame(const WindowLayout& saved, const QList<DisplayInfo>& displays);
    // Whether the left edge, the top edge, the width or the height differ by more than
    // `tolerance` points.
    static bool differs(const QRectF& current, const QRectF& target, double tolerance = 2);

private:
    const RestoreCoordinator& m_coordinator;
};

} // namespace zenspan
