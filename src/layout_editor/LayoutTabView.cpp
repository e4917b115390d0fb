/*
 * Draws the saved window layout of one workspace, one diagram per display, and turns clicks, drags
 * and button presses into edits of that layout. An edit changes the saved entries, is committed
 * and saved, and then, if the workspace is the active one, a task carries it over to the live
 * windows. Changes to the workspace and to the application state come back through refresh(),
 * which builds the diagrams at once or in slices depending on size; both ways end in
 * showDisplays(). Windows are addressed by their position in the sorted entries, so an edit that
 * renumbers them must translate positions before using them again. The two kinds of undo data hold
 * such positions too, and are dropped when an edit here renumbers.
 */
#include "layout_editor/LayoutTabView.h"

#include "layout_editor/DisplayWindowList.h"
#include "layout_editor/LayoutDiagramView.h"
#include "layout_editor/LayoutEdits.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/WindowEntry.h"
#include "model/WorkspaceWatch.h"
#include "model/Workspace.h"
#include "platform/PlatformWorkspace.h"
#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "support/CoalescedCall.h"
#include "support/OffThread.h"
#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/SymbolIcons.h"
#include "widgets/WrappedLabel.h"
#include "workspace/WorkspaceController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <chrono>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <algorithm>
#include <numeric>
#include <qcoro/qcorotimer.h>
#include <utility>

namespace zenspan {

namespace {

// The empty state: a symbol, a title and a description on a rounded, faintly filled box.
class EmptyLayoutState final : public QWidget {
public:
    explicit EmptyLayoutState(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("layoutEmptyState"));
        setMinimumHeight(200);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(8);
        layout->addStretch(1);
        auto* icon = new QLabel(this);
        icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("rectangle.dashed"), 36, AppStyle::secondary(this)));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        auto* title = new QLabel(localized("No Window Layout"), this);
        title->setObjectName(QStringLiteral("layoutEmptyTitle"));
        title->setFont(AppStyle::font(AppStyle::TextStyle::title2, QFont::DemiBold));
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        auto* description = new QLabel(
            localized("This workspace stores apps only. Use Create snapshot in the Snapshots tab, with Accessibility "
                      "access, to save window positions."),
            this);
        description->setObjectName(QStringLiteral("layoutEmptyDescription"));
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignCenter);
        AppStyle::setTextColor(description, AppStyle::secondary(this));
        layout->addWidget(description);
        layout->addStretch(1);
    }

protected:
    // The fill is the palette's text colour at 7 % opacity, so it stands out faintly on both light
    // and dark themes.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Text);
        fill.setAlphaF(0.07);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(path, fill);
    }
};

// A task with nothing to do. It stands in for a controller call once the controller is gone, so
// that callers can co_await the result without a check of their own.
QCoro::Task<void> nothing() {
    co_return;
}

// A workspace can be marked deleted while its object still exists, so the null test alone is not
// enough.
bool alive(const Workspace* w) {
    return w && !w->isDeleted();
}

} // namespace

LayoutTabView::LayoutTabView(Workspace* workspace, AppState& appState, WorkspaceController& controller,
                             ModelContext& context, Clock& clock, AppChooser chooser, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_appState(appState), m_controller(&controller), m_context(context),
      m_clock(clock), m_chooser(std::move(chooser)) {
    setObjectName(QStringLiteral("layoutTab"));
    // The closures hold a guarded pointer and not `this`: the tasks started below copy m_live and
    // can still be running after the view is destroyed.
    QPointer<WorkspaceController> c = &controller;
    m_live.needsActivation = [c](const QList<int>& positions, const Workspace& w) {
        return c && c->needsActivation(positions, w);
    };
    m_live.applyLayout = [c](QList<int> positions, Workspace* w) {
        return c ? c->applyLayout(std::move(positions), w) : nothing();
    };
    m_live.applyLayoutActivating = [c](QList<int> positions, Workspace* w) {
        return c ? c->applyLayoutActivating(std::move(positions), w) : nothing();
    };
    m_live.refreshOutsideWindows = [c](Workspace* w) { return c ? c->refreshOutsideWindows(w) : nothing(); };
    m_live.appIsActive = [c] { return c && c->appIsActive(); };
    m_live.bringToFront = [c] {
        if (c)
            c->bringBackToFront();
    };
    // Any step that fails gives nullopt, and appName() then falls back to the bundle ID.
    m_nameLookup = [](const QString& bundleID) -> std::optional<QString> {
        PlatformWorkspace* platform = AppIconView::workspace();
        if (!platform)
            return std::nullopt;
        const auto url = platform->urlForApplication(bundleID);
        if (!url)
            return std::nullopt;
        const auto info = platform->applicationInfo(*url);
        if (!info || info->localizedName.isEmpty())
            return std::nullopt;
        return info->localizedName;
    };

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(20);

    LayoutDiagramView::Actions actions;
    actions.edit = [this](const Window& w, const UnitRect& frame, const DisplayRef& display) {
        applyEdit(w, frame, display);
    };
    actions.raise = [this](const Window& w) { raiseWindow(w); };
    // Without a chooser the diagram gets no add action at all.
    if (m_chooser)
        actions.add = [this](const DisplayRef& display) { chooseApps(display); };
    actions.remove = [this](const Window& w) { removeWindow(w); };
    // The rows of a gesture refer to the diagrams as drawn, so the edit gets m_shown and not a
    // fresh reading of the workspace.
    actions.reorder = [this](const Rows& rows) { reorderWindows(rows, m_shown); };
    actions.moveRow = [this](const QList<int>& row, const Display& target, int index) {
        moveWindowToDisplay(row, target, index, m_shown);
    };
    actions.bundleID = [this](const Window& w) { return bundleID(w); };
    m_diagram = new LayoutDiagramView(std::move(actions), 28, &clock, this);
    m_layout->addWidget(m_diagram);
    m_hint = new WrappedLabel(this);
    m_hint->setObjectName(QStringLiteral("layoutHint"));
    AppStyle::makeCaption(m_hint);
    m_layout->addWidget(m_hint);
    m_undoBar = new QWidget(this);
    m_undoBar->setObjectName(QStringLiteral("undoRemovalBar"));
    auto* undoRow = new QHBoxLayout(m_undoBar);
    undoRow->setContentsMargins(0, 0, 0, 0);
    m_undoText = new QLabel(m_undoBar);
    m_undoText->setObjectName(QStringLiteral("undoRemovalText"));
    // The text contains an application's name, which must not be interpreted as rich text.
    m_undoText->setTextFormat(Qt::PlainText);
    undoRow->addWidget(m_undoText);
    auto* undo = new HoverButton(localized("Undo"), HoverButtonStyle::Look::automatic, m_undoBar);
    undo->setObjectName(QStringLiteral("undoRemovalButton"));
    connect(undo, &QPushButton::clicked, this, &LayoutTabView::undoRemoval);
    undoRow->addWidget(undo);
    undoRow->addStretch(1);
    m_undoBar->hide();
    m_layout->addWidget(m_undoBar);
    auto* undoKeys = new QShortcut(QKeySequence::Undo, this);
    // The shortcut works wherever the focus is in the window. It reaches undoLastEdit(), which
    // covers frame changes as well as removals, while the button in the bar undoes removals.
    undoKeys->setContext(Qt::WindowShortcut);
    connect(undoKeys, &QShortcut::activated, this, &LayoutTabView::undoLastEdit);
    // The empty state (below the undo bar) is made the first time it shows.
    m_layout->addStretch(1);

    connect(&appState, &AppState::connectedDisplaysChanged, this, &LayoutTabView::scheduleRebuild);
    connect(&appState, &AppState::windowThumbnailsChanged, this, &LayoutTabView::scheduleRebuild);
    connect(&appState, &AppState::activeWorkspaceIDChanged, this, &LayoutTabView::scheduleRebuild);
    watch();
    rebuild();
}

LayoutTabView::~LayoutTabView() = default;

void LayoutTabView::watch() {
    if (!alive(m_workspace))
        return;
    // Read again once for every run of changes to the workspace and its windows (a sync adding
    // thousands of them included).
    auto* watch = new WorkspaceWatch(m_workspace, this, WorkspaceWatch::Children::windows);
    // With m_rebuildQueued set, a rebuild is already on its way and will read these changes too.
    connect(watch, &WorkspaceWatch::changed, this, [this] {
        if (!m_rebuildQueued)
            refresh();
    });
}

// A workspace with more than largeWorkspace windows is read in slices and built on another thread;
// one with exactly that many is still built directly.
void LayoutTabView::refresh() {
    if (alive(m_workspace) && m_workspace->windows().size() > largeWorkspace)
        rebuildInBackground();
    else
        rebuild();
}

// Runs one build loop at a time. A call during a build only sets m_buildAgain, and the running
// loop then makes another pass. Clearing m_rebuildQueued first lets later changes schedule again.
void LayoutTabView::rebuildInBackground() {
    m_rebuildQueued = false;
    if (m_building) {
        m_buildAgain = true;
        return;
    }
    m_building = true;
    // The view can be destroyed while the task is suspended, so `self` is tested after each
    // co_await before it is used.
    QPointer<LayoutTabView> self = this;
    startMainActorTask(this, [self]() -> QCoro::Task<> {
        using namespace std::chrono;
        // Plain values, so that the other thread works without touching the model's objects.
        // Orders and layouts share their indexes; pictures either share them too or stay empty.
        struct Read {
            QList<qint64> orders;
            QList<WindowLayout> layouts;
            QList<std::optional<QByteArray>> pictures;
            QList<DisplayInfo> displays;
        };
        do {
            // The list a row is dragged from must outlive the drag: the build starts once it is
            // over, rather than being made and thrown away again and again while it lasts.
            while (DisplayWindowList::dragInProgress()) {
                co_await QCoro::sleepFor(milliseconds(30));
                if (!self)
                    co_return;
            }
            // Cleared before reading starts: a change that arrives from here on sets it again and
            // causes another pass, so no change falls between two builds.
            self->m_buildAgain = false;
            // Compared after the build to notice whether rebuild() has shown something in the
            // meantime.
            const quint64 shownBefore = self->m_shownCount;
            QElapsedTimer onThisThread;
            nanoseconds cost{0};
            onThisThread.start();
            // The saved windows as values, read in slices; a window gone meanwhile is left out
            // (its going asks for another build).
            auto read = std::make_shared<Read>();
            read->displays = self->m_appState.connectedDisplays();
            const bool withPictures = self->m_appState.windowThumbnails();
            // Guarded pointers, because entries can be destroyed between two slices.
            QList<QPointer<WindowEntry>> entries;
            if (alive(self->m_workspace)) {
                const QList<WindowEntry*> now = self->m_workspace->windows();
                entries.reserve(now.size());
                for (WindowEntry* e : now)
                    entries.append(e);
            }
            // Room for all up front: a list that grows moves every value read so far in one step.
            read->orders.reserve(entries.size());
            read->layouts.reserve(entries.size());
            if (withPictures)
                read->pictures.reserve(entries.size());
            TimeSlices slices(milliseconds(8));
            for (const QPointer<WindowEntry>& e : std::as_const(entries)) {
                if (slices.due())
                    cost += nanoseconds(onThisThread.nsecsElapsed());
                co_await slices.turn();
                if (!self)
                    co_return;
                onThisThread.restart();
                // A skipped entry is left out of all the lists together, which keeps their indexes
                // aligned.
                if (!e || e->isDeleted())
                    continue;
                read->orders.append(e->order());
                read->layouts.append(e->layout());
                if (withPictures)
                    read->pictures.append(e->thumbnailData());
            }
            entries.clear();
            cost += nanoseconds(onThisThread.nsecsElapsed());
            // In the saved order (as the edits count positions), then the boxes. (g++ 12: no
            // temporary lambda inside a co_await expression.)
            auto building = [read] {
                QList<qsizetype> byOrder(read->orders.size());
                std::iota(byOrder.begin(), byOrder.end(), 0);
                // Sorts indexes and leaves the values in place. Orders {2, 0, 2} give byOrder {1,
                // 0, 2}: the second window comes first, and the two that tie keep their sequence.
                // The sort has to be stable like that of sortedEntries(), or the positions in the
                // diagram would name other entries than the edits do.
                std::stable_sort(byOrder.begin(), byOrder.end(),
                                 [&](qsizetype a, qsizetype b) { return read->orders[a] < read->orders[b]; });
                QList<WindowLayout> layouts;
                QList<std::optional<QByteArray>> pictures;
                layouts.reserve(byOrder.size());
                for (qsizetype i : byOrder) {
                    layouts.append(read->layouts[i]);
                    // False for each index when thumbnails are off, so build() then gets an empty
                    // list of pictures.
                    if (i < read->pictures.size())
                        pictures.append(read->pictures[i]);
                }
                return LayoutDiagram::build(layouts, read->displays, pictures);
            };
            QList<Display> built = co_await inBackground<QList<Display>>(std::move(building));
            if (!self)
                co_return;
            // A rebuild shown meanwhile is newer; so is a build asked for during a drag.
            if (self->m_shownCount == shownBefore && !self->m_buildAgain && !DisplayWindowList::dragInProgress()) {
                onThisThread.restart();
                self->showDisplays(std::move(built));
                cost += nanoseconds(onThisThread.nsecsElapsed());
            } else {
                // The result is dropped, so another pass is needed to show the present state.
                self->m_buildAgain = true;
                releaseOffThread(std::move(built));
            }
            if (self->m_buildAgain) {
                // As CoalescedCall does: the thread has time for other work between builds.
                const milliseconds pause = duration_cast<milliseconds>(cost * CoalescedCall::idleShare) + milliseconds(1);
                co_await QCoro::sleepFor(pause);
                if (!self)
                    co_return;
            }
        } while (self->m_buildAgain);
        // Stays set through the pauses as well, so that a call to rebuildInBackground() meanwhile
        // joins this loop and does not start a second one.
        self->m_building = false;
    });
}

// Gathers signals that arrive in the same turn of the event loop into one refresh. The queued call
// tests the flag again because a rebuild that ran in between has cleared it. With `this` as its
// context, the call is dropped if the view is destroyed first.
void LayoutTabView::scheduleRebuild() {
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_rebuildQueued)
                refresh();
        },
        Qt::QueuedConnection);
}

// Reads the workspace as it is now, not what is drawn. Entries go in sorted, so the sources of the
// resulting windows are positions that can be used directly with sortedEntries().
QList<LayoutTabView::Display> LayoutTabView::displayDiagrams() const {
    if (!alive(m_workspace))
        return {};
    const QList<WindowEntry*> entries = LayoutEdits::sortedEntries(*m_workspace);
    QList<WindowLayout> layouts;
    layouts.reserve(entries.size());
    QList<std::optional<QByteArray>> pictures;
    const bool withPictures = m_appState.windowThumbnails();
    for (const WindowEntry* e : entries) {
        layouts.append(e->layout());
        if (withPictures)
            pictures.append(e->thumbnailData());
    }
    return LayoutDiagram::build(layouts, m_appState.connectedDisplays(), pictures);
}

bool LayoutTabView::isActive() const {
    return alive(m_workspace) && m_appState.activeWorkspaceID() && *m_appState.activeWorkspaceID() == m_workspace->id();
}

QString LayoutTabView::hintText() const {
    return isActive() ? localized("Click a window to bring it to the front. Drag it to move, a corner to resize, onto "
                                  "another display to move it there; hold Alt to move freely; + adds an app, × "
                                  "removes a window from the layout. The windows follow right away.")
                      : localized("Click a window to bring it to the front. Drag it to move, a corner to resize, onto "
                                  "another display to move it there; hold Alt to move freely; + adds an app, × "
                                  "removes a window from the layout. Applied on the next Switch.");
}

bool LayoutTabView::isShowingEmptyState() const {
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
    // whenever a parent, such as the whole tab, is not on screen.
    return m_empty && !m_empty->isHidden();
}

void LayoutTabView::rebuild() {
    m_rebuildQueued = false;
    if (DisplayWindowList::dragInProgress()) {
        // The list a row is dragged from must outlive the drag: try again once it is over.
        m_rebuildQueued = true;
        QPointer<LayoutTabView> self = this;
        Clock* clock = &m_clock;
        startMainActorTask(this, [self, clock]() -> QCoro::Task<> {
            const bool passed = co_await clock->sleep(std::chrono::milliseconds(30));
            // If the flag was cleared meanwhile, a rebuild has already run. The retry goes through
            // refresh() so that the size of the workspace is judged again.
            if (passed && self && self->m_rebuildQueued)
                self->refresh();
        });
        return;
    }
    showDisplays(nothingToDraw() ? QList<Display>{} : displayDiagrams());
}

// A live workspace without windows counts as empty only if no display is connected either;
// otherwise the diagram stays visible.
bool LayoutTabView::nothingToDraw() const {
    return !alive(m_workspace) || (m_workspace->windows().isEmpty() && m_appState.connectedDisplays().isEmpty());
}

void LayoutTabView::showDisplays(QList<Display> displays) {
    // Counted for the empty state too, so that a background build begun earlier is recognised as
    // out of date.
    ++m_shownCount;
    const bool empty = nothingToDraw();
    if (empty && !m_empty) {
        m_empty = new EmptyLayoutState(this);
        // Inserted by index right after the undo bar; appending it would put it below the stretch
        // that ends the layout.
        m_layout->insertWidget(m_layout->indexOf(m_undoBar) + 1, m_empty);
    }
    if (m_empty)
        m_empty->setVisible(empty);
    m_diagram->setVisible(!empty);
    m_hint->setVisible(!empty);
    if (empty) {
        m_shown.clear();
        return;
    }
    m_shown = std::move(displays);
    m_diagram->setDisplays(m_shown);
    m_hint->setText(hintText());
}

void LayoutTabView::save() {
    // A failed save keeps the edit pending in memory; nothing to tell the user here.
    (void)m_context.save();
}

// Finds the display that holds `position` and returns all positions on it, row by row: rows [0]
// and [2, 3] give [0, 2, 3] for position 3. Gives an empty list for no position or one that is on
// no display. It reads the current entries, so after an edit it must be asked with the new
// numbering.
QList<int> LayoutTabView::positionsOnDisplay(std::optional<int> position) const {
    if (!position)
        return {};
    for (const Display& d : displayDiagrams()) {
        for (const Window& w : d.windows) {
            if (w.sources.contains(*position)) {
                QList<int> all;
                for (const QList<int>& row : d.rowSources())
                    all += row;
                return all;
            }
        }
    }
    return {};
}

QString LayoutTabView::bundleID(const Window& window) const {
    if (!alive(m_workspace) || window.sources.isEmpty())
        return {};
    const QList<WindowEntry*> entries = LayoutEdits::sortedEntries(*m_workspace);
    const int p = window.sources.first();
    // The first source stands for the whole tile. The range is checked because the window comes
    // from an earlier build, and there may be fewer entries by now.
    return p >= 0 && p < entries.size() ? entries[p]->bundleID() : QString();
}

QString LayoutTabView::appName(const QString& bundleID) const {
    const auto name = m_nameLookup ? m_nameLookup(bundleID) : std::nullopt;
    if (!name)
        return bundleID;
    QString cleaned = *name;
    cleaned.remove(QStringLiteral(".app"));
    return cleaned;
}

// Joins the rows of the displays into one front-to-back sequence, ordered by the smallest position
// in each row. Rows [0, 3] and [4] on one display with [1] and [2] on another become [0, 3], [1],
// [2], [4]. An empty row counts as 0, since min_element of an empty list must not be dereferenced.
LayoutTabView::Rows LayoutTabView::allRows(const QList<Display>& displays) {
    Rows rows;
    for (const Display& d : displays)
        for (const Window& w : d.windows)
            rows.append(w.sources);
    std::stable_sort(rows.begin(), rows.end(), [](const QList<int>& a, const QList<int>& b) {
        const int ma = a.isEmpty() ? 0 : *std::min_element(a.begin(), a.end());
        const int mb = b.isEmpty() ? 0 : *std::min_element(b.begin(), b.end());
        return ma < mb;
    });
    return rows;
}

// Brings an edit to the live windows. `all` holds the positions on the display concerned, `raise`
// those that the edit touched; both must be in the numbering after the edit. If needsActivation()
// says so, the whole display is applied, else just `raise`. The task holds copies and a guarded
// workspace pointer and does not use the view, so it can finish without it.
void LayoutTabView::applyToDisplay(QList<int> all, QList<int> raise, bool activating) {
    const Live live = m_live;
    QPointer<Workspace> workspace = m_workspace;
    startMainActorTask([live, workspace, all, raise, activating]() -> QCoro::Task<> {
        if (!alive(workspace))
            co_return;
        if (live.needsActivation(all, *workspace)) {
            // Read before the await, because afterwards it would describe the state that
            // applyLayout() left behind. The application comes back to the front only if it was
            // there to begin with.
            const bool wasActive = live.appIsActive();
            co_await live.applyLayout(all, workspace.data());
            if (wasActive)
                live.bringToFront();
        } else if (!raise.isEmpty()) {
            if (activating)
                co_await live.applyLayoutActivating(raise, workspace.data());
            else
                co_await live.applyLayout(raise, workspace.data());
        }
    });
}

void LayoutTabView::applyEdit(const Window& window, const UnitRect& frame, const DisplayRef& display) {
    if (!alive(m_workspace))
        return;
    // Taken out first because forgetRemoval() clears m_frameChanges; otherwise each new edit would
    // wipe the earlier undo steps.
    QList<QList<FrameChange>> changes = std::exchange(m_frameChanges, {});
    forgetRemoval();
    const QDateTime now = m_clock.now();
    const QList<WindowEntry*> entries = LayoutEdits::sortedEntries(*m_workspace);
    QList<FrameChange> before;
    for (int p : window.sources) {
        if (p < 0 || p >= entries.size())
            continue;
        // Noted before the entry is overwritten. All windows of the tile get the same frame, but
        // each keeps its own former values for undo. Positions are enough to find the entries
        // again, because the edits here that renumber also empty this list.
        before.append({p, entries[p]->frame(), entries[p]->display(), entries[p]->placedHere()});
        entries[p]->setFrame(frame);
        entries[p]->setDisplay(display);
        entries[p]->setPlacedHere(true);
    }
    LayoutEdits::commit(*m_workspace, now);
    save();
    // An edit that met no valid position leaves no undo step.
    if (!before.isEmpty()) {
        changes.append(before);
        m_frameChanges = std::move(changes);
    }
    if (!isActive())
        return;
    // Changing a frame does not renumber anything, so the window's sources are still the right
    // positions.
    const QList<int> all =
        positionsOnDisplay(window.sources.isEmpty() ? std::nullopt : std::optional<int>(window.sources.first()));
    applyToDisplay(all, window.sources, true);
}

// A removal is undone first, though the two kinds never wait together: removing clears the frame
// changes, and a frame change forgets the removal. Frame changes are taken newest first, one per
// call. Undoing one leaves the older ones in place, and is itself committed as an edit.
void LayoutTabView::undoLastEdit() {
    if (!m_lastRemoval.isEmpty()) {
        undoRemoval();
        return;
    }
    if (!alive(m_workspace) || m_frameChanges.isEmpty())
        return;
    const QList<FrameChange> change = m_frameChanges.takeLast();
    const QList<WindowEntry*> entries = LayoutEdits::sortedEntries(*m_workspace);
    QList<int> back;
    for (const FrameChange& c : change) {
        if (c.position < 0 || c.position >= entries.size())
            continue;
        entries[c.position]->setFrame(c.frame);
        entries[c.position]->setDisplay(c.display);
        entries[c.position]->setPlacedHere(c.placedHere);
        back.append(c.position);
    }
    LayoutEdits::commit(*m_workspace, m_clock.now());
    save();
    if (!isActive() || back.isEmpty())
        return;
    applyToDisplay(positionsOnDisplay(back.first()), back, true);
}

void LayoutTabView::raiseWindow(const Window& window) {
    if (!alive(m_workspace))
        return;
    forgetRemoval();
    LayoutEdits::raise(window.sources, *m_workspace, m_clock.now());
    save();
    if (!isActive())
        return;
    // After raise() the window's entries are the first ones: sources [3, 5] have become [0, 1].
    // Position 0 therefore also finds the display they are on.
    QList<int> raised;
    for (int i = 0; i < window.sources.size(); ++i)
        raised.append(i);
    applyToDisplay(positionsOnDisplay(0), raised);
}

void LayoutTabView::chooseApps(const DisplayRef& display) {
    if (!m_chooser)
        return;
    // The chooser can call back after the view is gone.
    QPointer<LayoutTabView> self = this;
    m_chooser(this, localized("Add"), [self, display](QStringList bundleIDs) {
        if (self)
            self->addApps(bundleIDs, display);
    });
}

void LayoutTabView::addApps(const QStringList& bundleIDs, const DisplayRef& display) {
    if (!alive(m_workspace))
        return;
    forgetRemoval();
    // An application chosen twice gets one new window.
    QStringList unique;
    for (const QString& b : bundleIDs)
        if (!unique.contains(b))
            unique.append(b);
    // Collected before anything is added, since afterwards each chosen application would appear to
    // have had windows.
    QSet<QString> withWindows;
    for (const WindowEntry* e : m_workspace->windows())
        withWindows.insert(e->bundleID());
    // Each call puts its window in front of the previous one: after adding A and then B, B is at
    // position 0 and A at 1.
    for (const QString& b : unique)
        LayoutEdits::addApp(b, appName(b), display, *m_workspace, m_clock.now());
    save();
    if (!isActive() || unique.isEmpty())
        return;
    // The new entries are the frontmost ones. An application that already has saved windows
    // gets a new window: its other saved windows go into the same placement, so that they keep
    // their live windows and the one left over is opened the way a switch opens a missing one.
    QList<int> added;
    for (int i = 0; i < unique.size(); ++i)
        added.append(i);
    const QList<WindowEntry*> entries = LayoutEdits::sortedEntries(*m_workspace);
    // If A already had one saved window at position 0, adding A and B moves it to 2, and `added`
    // becomes [0, 1, 2].
    for (int i = int(unique.size()); i < entries.size(); ++i) {
        if (unique.contains(entries[i]->bundleID()) && withWindows.contains(entries[i]->bundleID()))
            added.append(i);
    }
    const Live live = m_live;
    QPointer<Workspace> workspace = m_workspace;
    startMainActorTask([live, workspace, added]() -> QCoro::Task<> {
        if (alive(workspace))
            co_await live.applyLayoutActivating(added, workspace.data());
    });
}

void LayoutTabView::removeWindow(const Window& window) {
    if (!alive(m_workspace))
        return;
    // Removing renumbers the remaining entries, so positions noted for earlier frame changes no
    // longer fit. A new removal also replaces the last one, which leaves one removal that can be
    // undone.
    m_frameChanges.clear();
    m_lastRemoval = LayoutEdits::removeApp(window.sources, *m_workspace, m_clock.now());
    save();
    if (!m_lastRemoval.isEmpty()) {
        // Falls back to the name stored in the first removed entry when the tile has none.
        const QString name = window.appName.isEmpty() ? m_lastRemoval.entries.first().second.appName : window.appName;
        m_undoText->setText(localized("%1 removed from the layout.").arg(name));
        m_undoBar->show();
    }
    if (!isActive())
        return;
    const Live live = m_live;
    QPointer<Workspace> workspace = m_workspace;
    startMainActorTask([live, workspace]() -> QCoro::Task<> {
        if (alive(workspace))
            co_await live.refreshOutsideWindows(workspace.data());
    });
}

// Drops both kinds of undo data and hides the bar. Edits that renumber call it, since the noted
// positions would then point at other windows; code that wants to keep the data must copy it
// first.
void LayoutTabView::forgetRemoval() {
    m_lastRemoval = {};
    m_frameChanges.clear();
    m_undoBar->hide();
}

void LayoutTabView::undoRemoval() {
    if (!alive(m_workspace) || m_lastRemoval.isEmpty())
        return;
    // Copied because forgetRemoval() empties m_lastRemoval before restore() needs it.
    const LayoutEdits::Removal removal = m_lastRemoval;
    forgetRemoval();
    LayoutEdits::restore(removal, *m_workspace, m_clock.now());
    save();
    if (!isActive())
        return;
    // Entries go back to where they were, so the positions noted at removal address them again.
    QList<int> back;
    for (const auto& entry : removal.entries)
        back.append(entry.first);
    const Live live = m_live;
    QPointer<Workspace> workspace = m_workspace;
    startMainActorTask([live, workspace, back]() -> QCoro::Task<> {
        if (alive(workspace))
            co_await live.applyLayout(back, workspace.data());
    });
}

// `rows` is the new order of a single display. mergeRows() puts it into the slots those rows hold
// in the overall order, leaving other displays' rows where they were: rows [2], [0] within [0],
// [1], [2], [3] give [2], [1], [0], [3].
void LayoutTabView::reorderWindows(const Rows& rows, const QList<Display>& displays) {
    if (!alive(m_workspace))
        return;
    forgetRemoval();
    const Rows merged = LayoutEdits::mergeRows(rows, allRows(displays));
    LayoutEdits::reorder(merged, *m_workspace, m_clock.now());
    save();
    if (!isActive())
        return;
    // Compared as sets, so that the display is recognised by which rows it has and not by their
    // order. Its old sequence is what rowsToRaise() needs for comparison; if no display matches,
    // `before` stays empty.
    const QSet<QList<int>> newSet(rows.begin(), rows.end());
    Rows before;
    for (const Display& d : displays) {
        const Rows sources = d.rowSources();
        if (QSet<QList<int>>(sources.begin(), sources.end()) == newSet) {
            before = sources;
            break;
        }
    }
    // The entries are renumbered by now, so the old numbers must be translated. In the example
    // above, rows [2] and [0] are now at positions 0 and 2.
    const QList<int> raise = LayoutEdits::newPositions(LayoutEdits::rowsToRaise(before, rows), merged);
    const QList<int> all = LayoutEdits::newPositions(rows, merged);
    applyToDisplay(all, raise);
}

void LayoutTabView::moveWindowToDisplay(const QList<int>& row, const Display& target, int index,
                                        const QList<Display>& displays) {
    if (!alive(m_workspace))
        return;
    forgetRemoval();
    const QList<WindowEntry*> entries = LayoutEdits::sortedEntries(*m_workspace);
    // The first position must be valid because its frame is given to the whole row; the others are
    // checked one by one below.
    if (row.isEmpty() || row.first() < 0 || row.first() >= entries.size())
        return;
    const Rows all = allRows(displays);
    // Moving within one display also works: moveRow() takes the row out before inserting it.
    const Rows before = target.rowSources();
    const Rows after = LayoutEdits::moveRow(row, before, index);
    const UnitRect frame = entries[row.first()]->frame();
    for (int p : row) {
        if (p < 0 || p >= entries.size())
            continue;
        entries[p]->setFrame(frame);
        entries[p]->setDisplay(target.ref);
        entries[p]->setPlacedHere(true);
    }
    // The reorder below commits again. Coming right after this one, it rewrites the same "Layout
    // edited" snapshot, so the move appears once in the timeline.
    LayoutEdits::commit(*m_workspace, m_clock.now());
    // Example: one display has [0] and [2], the target [1] and [3], and [0] is dropped at index 1.
    // `after` is [1], [0], [3] and `merged` is [1], [0], [2], [3]. The moved window is then at
    // position 1, and the target's windows are at 0, 1 and 3.
    const Rows merged = LayoutEdits::mergeRows(after, all);
    LayoutEdits::reorder(merged, *m_workspace, m_clock.now());
    save();
    if (!isActive())
        return;
    const QList<int> moved = LayoutEdits::newPositions({row}, merged);
    const QList<int> raise = LayoutEdits::newPositions(LayoutEdits::rowsToRaise(before, after), merged);
    const QList<int> allOnTarget = LayoutEdits::newPositions(after, merged);
    const Live live = m_live;
    QPointer<Workspace> workspace = m_workspace;
    startMainActorTask([live, workspace, moved, raise, allOnTarget]() -> QCoro::Task<> {
        if (!alive(workspace))
            co_return;
        // Same choice as in applyToDisplay(): the whole target display is applied at once, and the
        // separate move and raise are not needed.
        if (live.needsActivation(allOnTarget, *workspace)) {
            const bool wasActive = live.appIsActive();
            co_await live.applyLayout(allOnTarget, workspace.data());
            if (wasActive)
                live.bringToFront();
            co_return;
        }
        // The moved row is placed first and the leading rows are raised after it, so the stacking
        // order is settled last. The workspace may be deleted during the first await, hence the
        // second check.
        if (!moved.isEmpty()) {
            co_await live.applyLayoutActivating(moved, workspace.data());
            if (!alive(workspace))
                co_return;
        }
        if (!raise.isEmpty())
            co_await live.applyLayout(raise, workspace.data());
    });
}

} // namespace zenspan
