#pragma once

#include "capture/AutoSavePolicy.h"
#include "capture/CaptureDraft.h"
#include "capture/CaptureError.h"
#include "capture/SystemShortcut.h"
#include "services/WindowIdentity.h"
#include "model/Snapshot.h"
#include "model/StoreResult.h"
#include "model/WindowLayout.h"
#include "model/DisplayInfo.h"
#include "model/WindowState.h"
#include "services/LiveWindow.h"
#include "support/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

class AppStateProvider;
class DisplayService;
class LaunchService;
class SnapshotStore;
class WindowService;
class Workspace;

// Saved windows, each with the live window that stands for it now.
using WindowPairs = QList<std::pair<WindowLayout, WindowIdentity>>;

// The windows of a workspace's applications read from the screen, in the order they are saved
// in: each layout with the live window it was read from (none when the listing gave none).
struct CapturedWindows {
    QList<WindowLayout> layouts;
    QList<std::optional<WindowIdentity>> windows;

    // `written` (a list that begins with these layouts, as saved) paired with the live windows
    // they were read from, where known.
    WindowPairs pairs(const QList<WindowLayout>& written) const;
};

// What an Auto Save pass did: the decision carried out and, when it wrote, each written saved
// window that was read from a live window, with that window.
struct AutoSaveOutcome {
    AutoSavePolicy::Decision decision = AutoSavePolicy::Decision::skip;
    WindowPairs written;
};

// The saved windows that the last switch to a workspace still waits for (their application
// runs but has not shown them yet), as Auto Save's capture sees them.
struct LateWindowsWait {
    // One look for them: each window that showed up for one since the last look is placed on
    // that saved window now; returns the saved windows placed so, each with its live window, or
    // none when no look can be taken (another operation moves windows): nothing is saved then.
    std::function<std::optional<WindowPairs>()> placeShown;
    // Those still waited for.
    std::function<QList<WindowLayout>()> waiting;
    // The windows known to lie outside the workspace now (after placeShown): a window that
    // showed up as a second window for a saved window that has one is never saved as new.
    std::function<WindowIdentitySet()> outside;
};

// Turns the windows open now into the material of a workspace: a draft for a new workspace,
// the saved layout of an existing one (a snapshot by hand, Auto Save), and the set of windows
// that lie outside a workspace. Made fresh for each operation by
// WorkspaceController::makeCaptureCoordinator() and dropped when the operation ends; it holds
// no state beyond its fields. GUI thread only.
//
// Coroutines: keep the coordinator (the shared pointer) and the store alive until the awaited
// operation returns. Workspaces are held weakly across suspensions: a workspace deleted
// meanwhile is not written (autoSave() skips, updateSnapshot() writes nothing and succeeds).
class CaptureCoordinator {
public:
    using ReservedShortcuts = std::function<QSet<SystemShortcut>()>;
    // Whether the desktop lets Zenspan take a hot key now (it tries); none: every key is free.
    using HotkeyAvailable = std::function<bool(const Hotkey& hotkey)>;

    CaptureCoordinator(std::shared_ptr<WindowService> windows, std::shared_ptr<DisplayService> displays,
                       std::shared_ptr<LaunchService> apps, bool isAccessibilityTrusted,
                       QList<std::shared_ptr<AppStateProvider>> stateProviders,
                       ReservedShortcuts reservedShortcuts, HotkeyAvailable hotkeyAvailable = {});

    // The clock the pause before a second read of the windows is taken on (the system's unless
    // set).
    void setClock(Clock& clock) { m_clock = &clock; }

    // --- fields, fixed at construction ---
    WindowService& windows() const { return *m_windows; }
    DisplayService& displays() const { return *m_displays; }
    LaunchService& apps() const { return *m_apps; }
    // The Accessibility permission as it was when the coordinator was made; decides limited mode.
    bool isAccessibilityTrusted() const { return m_isAccessibilityTrusted; }
    // Content providers in their fixed order (browser, project, Terminal, Finder).
    const QList<std::shared_ptr<AppStateProvider>>& stateProviders() const { return m_stateProviders; }
    // The system's enabled shortcuts; called once per draft.
    const ReservedShortcuts& reservedShortcuts() const { return m_reservedShortcuts; }

    // Titles longer than this (in UTF-16 units) are cut: a title is outside input, and one
    // saved copy per window and per snapshot must not let an application fill the store.
    static constexpr qsizetype maxTitleLength = 1024;
    // A document text longer than this is no usable file URL and is not kept.
    static constexpr qsizetype maxDocumentLength = 16384;
    // Windows smaller than this (either side) are not captured.
    static constexpr double minimumWindowSide = 20;
    // How long a snapshot by hand that read no window waits before it reads the windows again.
    static constexpr std::chrono::milliseconds emptyReadPause{250};

    // --- drafts ---
    // A proposal for a new workspace. `existing` is every stored workspace by sortIndex (an
    // empty list when fetching failed). Never fails.
    QCoro::Task<CaptureDraft> makeDraft(QList<Workspace*> existing);
    // The rows for the live windows (front to back), with content, display and place.
    QCoro::Task<QList<CaptureCandidate>> gatherCandidates(bool includeTabs);
    // Content per position in `windows`, read from the first provider of each application,
    // one provider after the other; windows without content have no entry.
    QCoro::Task<QHash<int, WindowState>> fetchAppStates(QList<LiveWindow> windows);
    // Without the Accessibility permission: one row per running application.
    QList<CaptureCandidate> limitedCandidates();
    // The first of the eleven colours no workspace uses; when all are used, the colour at
    // (count of workspaces mod 11).
    static WorkspaceColor nextColor(const QList<Workspace*>& existing);
    // Control-Option with the first digit 1…9 that no workspace and no reserved system
    // shortcut takes and that `available` (when given) lets Zenspan take; none when all are
    // taken.
    static std::optional<Hotkey> nextHotkey(const QList<Workspace*>& existing,
                                            const QSet<SystemShortcut>& reserved,
                                            const HotkeyAvailable& available = {});

    // --- saving a draft ---
    // Makes, inserts and saves the new workspace (windows, launch profiles, hot key, disabled
    // content kinds, first snapshot). Fails with invalidDraft or the store's error; on a failed
    // save the inserted workspace is taken out again, so nothing of it stays in the context.
    CaptureResult<Workspace*> save(const CaptureDraft& draft, SnapshotStore& store, const QDateTime& date);

    // --- capturing a workspace's windows ---
    // The saved windows as layouts, by `order` (stable).
    static QList<WindowLayout> layouts(const Workspace& workspace);
    // The windows of the workspace's applications open now, minus `excluding`; with
    // `savedLayouts`, minimized windows go back next to their saved neighbours. Content the
    // workspace does not save is stripped. Never fails; empty when the workspace is gone.
    QCoro::Task<CapturedWindows> captureWindows(Workspace* workspace, WindowIdentitySet excluding, bool includeTabs,
                                                std::optional<QList<WindowLayout>> savedLayouts);
    // The live windows of the workspace's applications that match none of its saved windows.
    // Reads the windows without pressing tabs; does not suspend.
    WindowIdentitySet outsideWindows(const Workspace& workspace);

    // --- applying a capture ---
    // Background tabs captured without content take the saved content of the first saved
    // window of the same application and title.
    static QList<WindowLayout> mergeLayouts(const QList<WindowLayout>& captured, const Workspace& workspace);
    // Rewrites the workspace's window entries (sync ids carried over), adds a snapshot or
    // updates `updating`, prunes automatic snapshots beyond the newest 100, sets updatedAt and
    // saves. Does not suspend. Fails only with the store's error.
    StoreResult<void> applyCapture(Workspace& workspace, const QList<WindowLayout>& layouts,
                                   Snapshot::Reason reason, const QString& title, Snapshot* updating,
                                   SnapshotStore& store, const QDateTime& date);
    // The snapshot by hand: every window of the workspace's applications open now becomes the
    // saved layout, recorded as a manual snapshot; returns the saved windows with the live
    // windows they were read from (none when the workspace went away meanwhile). Fails with
    // accessibilityRequired, noWindows or the store's error; nothing changes on failure.
    QCoro::Task<CaptureResult<WindowPairs>> updateSnapshot(Workspace* workspace, SnapshotStore& store, QDateTime date);
    // Auto Save's pass over the active workspace; returns the decision carried out and the
    // saved windows it wrote with the live windows they were read from. Fails only
    // with the store's error. `skippedByLastSwitch`: saved windows the last switch to the
    // workspace could not bring back (not found, or their application did not launch); they
    // stay saved while their application shows no window for them, so that an incomplete
    // screen is never saved over a good layout. Writes nothing while a saved display is
    // missing from the displays connected now, whatever `missingDisplays` says. `late`: the
    // windows still waited for after the switch stay saved as they are; one that showed up is
    // placed on its saved window right after the windows were read, and saved as that saved
    // window (never where the window manager first put it).
    QCoro::Task<CaptureResult<AutoSaveOutcome>> autoSave(Workspace* workspace, SnapshotStore& store, bool isBusy,
                                                         bool missingDisplays, WindowIdentitySet outside,
                                                         QSet<QString> quitApps, QDateTime now,
                                                         QList<WindowLayout> skippedByLastSwitch = {},
                                                         LateWindowsWait late = {});
    // Some saved window's display resolves only as a fallback (or there is no display), the
    // workspace's saved displays resolved together, one to one.
    static bool hasMissingDisplay(const Workspace& workspace, const QList<DisplayInfo>& connected);
    // The positions of `saved` that stand for `skipped` windows (equal layouts, each used once)
    // whose application has not shown a window for them in `captured`: per application, the
    // captured windows beyond its other saved windows count as skipped ones that came back, the
    // first in saved order first.
    static QSet<int> skippedStillMissing(const QList<WindowLayout>& saved, const QList<WindowLayout>& captured,
                                         const QList<WindowLayout>& skipped);

    // The automatic snapshots kept per workspace.
    static constexpr qint64 automaticSnapshotLimit = 100;

private:
    std::shared_ptr<WindowService> m_windows;
    std::shared_ptr<DisplayService> m_displays;
    std::shared_ptr<LaunchService> m_apps;
    bool m_isAccessibilityTrusted = false;
    QList<std::shared_ptr<AppStateProvider>> m_stateProviders;
    ReservedShortcuts m_reservedShortcuts;
    HotkeyAvailable m_hotkeyAvailable;
    Clock* m_clock;
};

// Per captured layout, the saved position it stands for, or none: first by bundle identifier
// and exact title, then by bundle identifier alone; each saved position used once.
QList<std::optional<int>> matchSavedLayouts(const QList<WindowLayout>& captured,
                                            const QList<WindowLayout>& saved);
// The positions of the captured layouts in the order that moves each minimized one next to the
// windows that precede it in the saved order (unmatched minimized ones go last). A layout
// beyond the end of `isMinimized` counts as not minimized.
QList<qsizetype> minimizedOrder(const QList<WindowLayout>& captured, const QList<bool>& isMinimized,
                                const QList<WindowLayout>& saved);

} // namespace zenspan
