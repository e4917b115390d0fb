#pragma once

#include "layout_editor/LayoutDiagram.h"
#include "layout_editor/LayoutEdits.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace zenspan {

class AppState;
class Clock;
class LayoutDiagramView;
class ModelContext;
class Workspace;
class WorkspaceController;

// The Layout tab of the detail view: the workspace's saved windows per display as the layout
// diagram with a line of help, or an empty state when there is nothing to draw. Every edit
// made in the diagram changes the saved layout, records it in the timeline, saves, and, when
// the workspace is the active one, applies it to the live windows through the controller.
// After a window is removed, a line under the diagram offers to undo it ("Undo", or Ctrl+Z)
// until the next edit. Moves and resizes (a drag, or one key release of the keyboard's steps)
// are undone by Ctrl+Z too, the latest first, until an edit of another kind.
//
// Object names: "layoutTab", "layoutEmptyState", "layoutDiagram", "layoutHint", "undoRemovalBar"
// (children "undoRemovalText", "undoRemovalButton").
class LayoutTabView final : public QWidget {
    Q_OBJECT
public:
    using Window = LayoutDiagram::Window;
    using Display = LayoutDiagram::Display;
    using Rows = QList<QList<int>>;

    // Lets the user choose applications; `completion` gets the chosen bundle identifiers
    // (none when cancelled). It may complete later.
    using AppChooser =
        std::function<void(QWidget* parent, const QString& prompt, std::function<void(QStringList)> completion)>;
    // The name of an installed application, or none.
    using AppNameLookup = std::function<std::optional<QString>(const QString& bundleID)>;

    // How edits reach the live windows; by default the controller's own operations.
    struct Live {
        std::function<bool(const QList<int>&, const Workspace&)> needsActivation;
        std::function<QCoro::Task<void>(QList<int>, Workspace*)> applyLayout;
        std::function<QCoro::Task<void>(QList<int>, Workspace*)> applyLayoutActivating;
        std::function<QCoro::Task<void>(Workspace*)> refreshOutsideWindows;
        std::function<bool()> appIsActive;
        std::function<void()> bringToFront;
    };

    // Without a chooser the display boxes have no add button.
    LayoutTabView(Workspace* workspace, AppState& appState, WorkspaceController& controller, ModelContext& context,
                  Clock& clock, AppChooser chooser = {}, QWidget* parent = nullptr);
    ~LayoutTabView() override;

    void setAppNameLookup(AppNameLookup lookup) { m_nameLookup = std::move(lookup); }
    void setLive(Live live) { m_live = std::move(live); }

    // The boxes for the current store and displays.
    QList<Display> displayDiagrams() const;
    // The boxes the view was last built from.
    const QList<Display>& shownDisplays() const { return m_shown; }
    LayoutDiagramView* diagram() const { return m_diagram; }
    bool isShowingEmptyState() const;
    QString hintText() const;
    bool isActive() const;
    // Rebuilds now (normally on the next turn of the event loop after a change).
    void rebuild();
    // Rebuilds after a change: now, or for a workspace of more than `largeWorkspace` saved
    // windows by reading them in short slices and building the boxes off this thread, so that
    // the window keeps answering while a sync brings thousands of windows (the boxes shown
    // until then stay as they were).
    void refresh();
    static constexpr qsizetype largeWorkspace = 2000;
    // A rebuild in the background is under way (tests).
    bool isBuilding() const { return m_building; }

    // --- the handlers ---
    void applyEdit(const Window& window, const UnitRect& frame, const DisplayRef& display);
    void raiseWindow(const Window& window);
    void chooseApps(const DisplayRef& display);
    void addApps(const QStringList& bundleIDs, const DisplayRef& display);
    void removeWindow(const Window& window);
    // Puts the windows of the last removal back (nothing when the next edit came meanwhile).
    void undoRemoval();
    bool canUndoRemoval() const { return !m_lastRemoval.isEmpty(); }
    // Ctrl+Z: the last removal, else the latest move or resize still kept.
    void undoLastEdit();
    void reorderWindows(const Rows& rows, const QList<Display>& displays);
    void moveWindowToDisplay(const QList<int>& row, const Display& target, int index, const QList<Display>& displays);
    QString bundleID(const Window& window) const;

    // The rows of the display that holds `position`, concatenated (front to back); empty when
    // none does.
    QList<int> positionsOnDisplay(std::optional<int> position) const;
    // The application name for a bundle identifier: the installed application's name with
    // every ".app" removed, else the identifier.
    QString appName(const QString& bundleID) const;

private:
    void scheduleRebuild();
    void rebuildInBackground();
    bool nothingToDraw() const;
    void showDisplays(QList<Display> displays);
    // Any edit but a removal ends the chance to undo the last removal (and the moves before it).
    void forgetRemoval();
    // Follows the workspace and its windows (once, at construction).
    void watch();
    void save();
    // Applies the display's windows live: all of them when an application must be activated
    // first, else only `raise` (activating its application when `activating`).
    void applyToDisplay(QList<int> all, QList<int> raise, bool activating = false);
    static Rows allRows(const QList<Display>& displays);

    QPointer<Workspace> m_workspace;
    AppState& m_appState;
    QPointer<WorkspaceController> m_controller;
    ModelContext& m_context;
    Clock& m_clock;
    AppChooser m_chooser;
    AppNameLookup m_nameLookup;
    Live m_live;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_empty = nullptr;
    LayoutDiagramView* m_diagram = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_undoBar = nullptr;
    QLabel* m_undoText = nullptr;
    LayoutEdits::Removal m_lastRemoval;
    // Moves and resizes since the last edit of another kind, oldest first: each the frames its
    // saved windows had before.
    struct FrameChange {
        int position;
        UnitRect frame;
        DisplayRef display;
        bool placedHere;
    };
    QList<QList<FrameChange>> m_frameChanges;
    QList<Display> m_shown;
    bool m_rebuildQueued = false;
    bool m_building = false;
    bool m_buildAgain = false;
    // Counts the boxes shown: a background build started before the last one shown is stale.
    quint64 m_shownCount = 0;
};

} // namespace zenspan
