#include "app/SidebarView.h"

#include "widgets/AppStyle.h"
#include "widgets/ElidedLabel.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/HoverIconButtonStyle.h"
#include "app/SidebarLogic.h"
#include "widgets/SymbolIcons.h"
#include "workspace/SnapshotByHand.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "screens/WorkspaceIconTile.h"
#include "model/WorkspaceWatch.h"
#include "support/Coroutines.h"
#include "support/Localization.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace zenspan {

namespace {

// The 6-point green mark of the active workspace.
class ActiveDot final : public QWidget {
public:
    explicit ActiveDot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("workspaceRowActiveDot"));
        setFixedSize(6, 6);
        setAccessibleName(localized("Active"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppStyle::green());
        painter.drawEllipse(rect());
    }
};

} // namespace

// --- WorkspaceRow ---

WorkspaceRow::WorkspaceRow(Workspace* workspace, ScreenEnvironment environment,
                           std::function<bool(const QUuid&)> hasHotkeyConflict, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_id(workspace ? workspace->id() : QUuid()),
      m_env(std::move(environment)), m_hasConflict(std::move(hasHotkeyConflict)) {
    setObjectName(QStringLiteral("workspaceRow"));
    setProperty("workspaceID", m_id);
    auto* row = new QHBoxLayout(this);
    m_row = row;
    row->setContentsMargins(6, 4, 8, 4);
    row->setSpacing(10);
    row->addWidget(new WorkspaceIconTile(workspace, 28, this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(5);
    m_name = new ElidedLabel(this);
    m_name->setObjectName(QStringLiteral("workspaceRowName"));
    m_name->setFont(AppStyle::font(AppStyle::TextStyle::body, QFont::Medium));
    // The name may be cut short, but the green mark stays right beside it.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setMinimumWidth(1);
    nameRow->addWidget(m_name);
    m_dot = new ActiveDot(this);
    nameRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    m_apps = new ElidedLabel(this);
    m_apps->setObjectName(QStringLiteral("workspaceRowApps"));
    m_apps->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    m_apps->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AppStyle::setTextColor(m_apps, AppStyle::secondary(this));
    texts->addWidget(m_apps);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    // The trailing spinner and hot key are made when first shown: most rows of a long list
    // never show either.

    auto* watch = new WorkspaceWatch(workspace, this);
    connect(watch, &WorkspaceWatch::changed, this, &WorkspaceRow::refresh);
    connect(m_env.appState, &AppState::activeWorkspaceIDChanged, this, &WorkspaceRow::refresh);
    connect(m_env.controller, &WorkspaceController::busyWorkspaceIDChanged, this, &WorkspaceRow::refresh);
    refresh();
}

void WorkspaceRow::makeSpinner() {
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("workspaceRowSpinner"));
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(28, 8);
    // (At the end: the spinner and the hot key never show together.)
    m_row->addWidget(m_spinner, 0, Qt::AlignVCenter);
}

void WorkspaceRow::makeHotkey() {
    m_hotkey = new QWidget(this);
    m_hotkey->setObjectName(QStringLiteral("workspaceRowHotkey"));
    auto* hotkeyRow = new QHBoxLayout(m_hotkey);
    hotkeyRow->setContentsMargins(0, 0, 0, 0);
    hotkeyRow->setSpacing(3);
    m_warning = new QLabel(m_hotkey);
    m_warning->setObjectName(QStringLiteral("workspaceRowHotkeyWarning"));
    m_warning->setPixmap(SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 11,
                                             AppStyle::orange(), devicePixelRatioF()));
    m_warning->setToolTip(localized("This shortcut doesn't work — see Settings › Hotkeys"));
    hotkeyRow->addWidget(m_warning);
    m_hotkeyText = new QLabel(m_hotkey);
    m_hotkeyText->setObjectName(QStringLiteral("workspaceRowHotkeyText"));
    m_hotkeyText->setTextFormat(Qt::PlainText);
    m_hotkeyText->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    hotkeyRow->addWidget(m_hotkeyText);
    m_row->addWidget(m_hotkey, 0, Qt::AlignVCenter);
    colorTexts();
}

Workspace* WorkspaceRow::workspace() const { return m_workspace.data(); }

void WorkspaceRow::refresh() {
    if (!m_workspace || m_workspace->isDeleted())
        return;
    m_name->setText(m_workspace->name());
    m_dot->setVisible(m_env.appState->activeWorkspaceID() == m_id);
    m_apps->setText(m_workspace->appSummary(3));
    const std::optional<Hotkey> hotkey = m_workspace->hotkey();
    const SidebarLogic::Trailing trailing =
        SidebarLogic::trailing(m_env.controller->busyWorkspaceID() == m_id, hotkey.has_value());
    if (trailing == SidebarLogic::Trailing::spinner && !m_spinner)
        makeSpinner();
    if (trailing == SidebarLogic::Trailing::hotkey && !m_hotkey)
        makeHotkey();
    if (m_spinner)
        m_spinner->setVisible(trailing == SidebarLogic::Trailing::spinner);
    if (m_hotkey)
        m_hotkey->setVisible(trailing == SidebarLogic::Trailing::hotkey);
    if (hotkey && m_hotkey) {
        m_hotkeyText->setText(hotkey->displayText());
        m_warning->setVisible(m_hasConflict && m_hasConflict(m_id));
    }
    setAccessibleName(m_workspace->name());
}

void WorkspaceRow::setSelected(bool selected) {
    // Drawn again only when it changes: the selection is shown again after every save.
    if (m_selected == selected)
        return;
    m_selected = selected;
    colorTexts();
}

void WorkspaceRow::colorTexts() {
    const bool selected = m_selected.value_or(false);
    // On the selection colour the secondary texts are faded toward it only as far as they read.
    const QColor fill = palette().color(QPalette::Highlight);
    const QColor text = palette().color(QPalette::HighlightedText);
    const QColor secondary = selected ? AppStyle::secondaryOn(text, fill) : AppStyle::secondary(this);
    if (m_selected) {
        AppStyle::setTextColor(m_name, selected ? text : palette().color(QPalette::WindowText));
        AppStyle::setTextColor(m_apps, secondary);
    }
    if (m_hotkeyText)
        AppStyle::setTextColor(m_hotkeyText, secondary);
}

// --- WorkspaceContextMenu ---

WorkspaceContextMenu::WorkspaceContextMenu(Workspace* workspace, ScreenEnvironment environment, QWidget* parent)
    : QMenu(parent) {
    setObjectName(QStringLiteral("workspaceContextMenu"));
    QPointer<Workspace> target = workspace;
    QPointer<WorkspaceController> controller = environment.controller;
    QPointer<ModelContext> context = environment.context;
    // Enabled as the controller stands when the menu is made; the operations themselves do
    // nothing when it has become busy since.
    const bool idle = !environment.controller->isBusy();

    m_switch = addAction(localized("&Switch to Workspace"));
    m_switch->setObjectName(QStringLiteral("contextSwitch"));
    m_switch->setEnabled(idle);
    connect(m_switch, &QAction::triggered, this, [target, controller] {
        startMainActorTask(controller, [target, controller]() -> QCoro::Task<> {
            if (!target || !controller || target->isDeleted())
                co_return;
            co_await controller->switchTo(target);
        });
    });

    m_snapshot = addAction(localized("&Update Snapshot"));
    m_snapshot->setObjectName(QStringLiteral("contextUpdateSnapshot"));
    m_snapshot->setEnabled(idle);
    connect(m_snapshot, &QAction::triggered, this, [target, controller, context] {
        startMainActorTask(controller, [target, controller, context]() -> QCoro::Task<> {
            if (!target || !controller || !context || target->isDeleted())
                co_return;
            co_await createSnapshot(target, std::make_shared<SqliteSnapshotStore>(*context), *controller);
        });
    });

    addSeparator();

    m_settings = addAction(localized("S&ettings"));
    m_settings->setObjectName(QStringLiteral("contextSettings"));
    const auto open = environment.openWorkspaceSettings;
    connect(m_settings, &QAction::triggered, this, [target, open] {
        if (target && open)
            open(*target);
    });
}

// --- SidebarList ---

SidebarList::SidebarList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("sidebarList"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The selected row is filled as a prominent button is, in colours its texts read on.
    QPalette selection = palette();
    const AppStyle::Filled filled = AppStyle::prominent(selection);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        selection.setColor(group, QPalette::Highlight, filled.fill);
        selection.setColor(group, QPalette::HighlightedText, filled.text);
    }
    setPalette(selection);
}

int SidebarList::dropRow(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return count();
    const QRect rect = visualRect(index);
    return position.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void SidebarList::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QList<int> sources;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        sources.append(index.row());
    if (sources.isEmpty() && currentRow() >= 0)
        sources.append(currentRow());
    const int destination = dropRow(event->position().toPoint());
    // The list is rebuilt from the new order; Qt must not move the items itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!sources.isEmpty())
        emit moveRequested(sources, destination);
}

// --- SidebarView ---

SidebarView::SidebarView(ScreenEnvironment environment, SidebarActions actions, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment)), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("sidebarView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new OneLineLabel(localized("My Workspaces"), this);
    header->setObjectName(QStringLiteral("sidebarSectionHeader"));
    header->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::DemiBold));
    AppStyle::setTextColor(header, AppStyle::secondary(this));
    header->setContentsMargins(12, 8, 12, 4);
    column->addWidget(header);

    m_list = new SidebarList(this);
    column->addWidget(m_list, 1);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SidebarView::showRowSelection);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_rebuilding)
            return;
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        // Only a chosen row writes the selection; a row that leaves the list does not clear it.
        if (selected.isEmpty())
            return;
        const QUuid id = selected.first()->data(Qt::UserRole).toUuid();
        m_selection = id;
        emit selectionChosen(id);
    });
    // Queued: the list is rebuilt after the drop has returned, not inside its own drop event.
    connect(m_list, &SidebarList::moveRequested, this, &SidebarView::moveRows, Qt::QueuedConnection);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QListWidgetItem* item = m_list->itemAt(position);
        if (!item)
            return;
        WorkspaceRow* r = row(item->data(Qt::UserRole).toUuid());
        if (!r || !r->workspace())
            return;
        auto* menu = makeContextMenu(r->workspace(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(position));
    });

    // The bottom bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    auto* capture = new HoverButton(localized("Capture current workspace"), HoverButtonStyle::Look::automatic, this);
    capture->setObjectName(QStringLiteral("sidebarCaptureButton"));
    capture->setIcon(SymbolIcons::icon(QStringLiteral("viewfinder")));
    capture->setIconSize(QSize(14, 14));
    capture->setAccessibleName(localized("Capture current workspace"));
    capture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    capture->setMinimumHeight(30);
    connect(capture, &QPushButton::clicked, this, &SidebarView::captureRequested);
    bar->addWidget(capture, 1);
    auto* statistics = new HoverIconButton(QStringLiteral("chart.bar"), 16, this);
    statistics->setObjectName(QStringLiteral("sidebarStatisticsButton"));
    statistics->setToolTip(localized("Statistics — time spent in each workspace"));
    statistics->setAccessibleName(localized("Statistics"));
    connect(statistics, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openWindow)
            m_actions.openWindow(QStringLiteral("statistics"));
    });
    bar->addWidget(statistics);
    auto* settings = new HoverIconButton(QStringLiteral("gearshape"), 16, this);
    settings->setObjectName(QStringLiteral("sidebarSettingsButton"));
    settings->setToolTip(localized("Zenspan Settings"));
    settings->setAccessibleName(localized("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    bar->addWidget(settings);
    column->addLayout(bar);
    rebuild();
}

void SidebarView::setWorkspaces(const QList<Workspace*>& workspaces) {
    m_workspaces.clear();
    for (Workspace* w : workspaces)
        m_workspaces.append(w);
    rebuild();
}

QList<Workspace*> SidebarView::workspaces() const {
    QList<Workspace*> list;
    for (const QPointer<Workspace>& w : m_workspaces) {
        if (w && !w->isDeleted())
            list.append(w);
    }
    return list;
}

void SidebarView::setSelection(const std::optional<QUuid>& selection) {
    m_selection = selection;
    showSelection();
}

void SidebarView::setSearchText(const QString& searchText) {
    if (m_searchText == searchText)
        return;
    m_searchText = searchText;
    rebuild();
}

QList<Workspace*> SidebarView::listedWorkspaces() const { return SidebarLogic::filtered(workspaces(), m_searchText); }

bool SidebarView::canReorder() const { return SidebarLogic::canReorder(m_searchText); }

QList<WorkspaceRow*> SidebarView::rows() const {
    const_cast<SidebarView*>(this)->makePendingRows();
    QList<WorkspaceRow*> list;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* r = qobject_cast<WorkspaceRow*>(m_list->itemWidget(m_list->item(i))))
            list.append(r);
    }
    return list;
}

WorkspaceRow* SidebarView::row(const QUuid& workspaceID) const {
    for (WorkspaceRow* r : rows()) {
        if (r->workspaceID() == workspaceID)
            return r;
    }
    return nullptr;
}

void SidebarView::rebuild() {
    const QList<Workspace*> listed = listedWorkspaces();
    // The rows follow their workspaces by themselves; the list is rebuilt only when what it
    // lists changes, so a save elsewhere (Auto Save, every half minute) does not reset it.
    QList<QUuid> wanted;
    for (Workspace* w : listed)
        wanted.append(w->id());
    QList<QUuid> current;
    for (int i = 0; i < m_list->count(); ++i)
        current.append(m_list->item(i)->data(Qt::UserRole).toUuid());
    if (wanted == current && m_list->count() == current.size()) {
        // A screen reader names each row by its workspace (renamed ones too).
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setData(Qt::AccessibleTextRole, listed[i]->name());
        updateDragAndDrop();
        showSelection();
        return;
    }
    m_rebuilding = true;
    m_pendingRows.clear();
    m_list->clear();
    // The rows in sight are made now: as many as the list's height holds, or only the first when
    // the list is still to be laid out (those in sight are made as it is, before it is drawn).
    // The rest hold their place at the first row's height (the rows are all alike) until the
    // list has been drawn.
    const QWidget* viewport = m_list->viewport();
    const int sightHeight = viewport->testAttribute(Qt::WA_PendingResizeEvent) ? 0 : viewport->height();
    int madeHeight = 0;
    int firstHeight = 0;
    for (Workspace* w : listed) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, w->id());
        item->setData(Qt::AccessibleTextRole, w->name());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        if (madeHeight < sightHeight || firstHeight <= 0) {
            makeRow(item, w);
            madeHeight += item->sizeHint().height();
            if (firstHeight <= 0)
                firstHeight = item->sizeHint().height();
        } else {
            item->setSizeHint(QSize(0, firstHeight));
            m_pendingRows.append({item, w});
        }
    }
    m_rebuilding = false;
    if (!m_pendingRows.isEmpty()) {
        if (sightHeight > 0)
            makePendingRowsInSight();   // the list scrolled down
        makePendingRowsSoon();
    }
    updateDragAndDrop();
    showSelection();
}

WorkspaceRow* SidebarView::makeRow(QListWidgetItem* item, Workspace* workspace) {
    auto* r = new WorkspaceRow(workspace, m_env, m_actions.hasHotkeyConflict, m_list);
    item->setSizeHint(QSize(0, r->sizeHint().height()));
    m_list->setItemWidget(item, r);
    return r;
}

void SidebarView::makePendingRow(qsizetype p) {
    const auto [item, workspace] = m_pendingRows.takeAt(p);
    if (!workspace || m_list->row(item) < 0)
        return; // gone since the list was built
    makeRow(item, workspace)->setSelected(item->isSelected());
}

void SidebarView::makePendingRows() {
    if (m_pendingRows.isEmpty())
        return;
    // In the list's order, as the rows are read.
    while (!m_pendingRows.isEmpty())
        makePendingRow(0);
    // The rows made have the list lay its items out again, which draws the whole list anew. Laid
    // out now, the list is drawn once; left for later, the next drawing lays the items out
    // first and has the list drawn once more after it.
    m_list->doItemsLayout();
}

void SidebarView::makePendingRowsSoon() {
    // The turn after the list's first paint (or when the rows are asked for); those in sight
    // when the list is laid out taller than it was, at once.
    m_list->viewport()->installEventFilter(this);
}

void SidebarView::makePendingRowsInSight() {
    // Every pending row is looked at before any is made: a row made has the list lay its items
    // out again, at the next look at an item's place. The rows made may move those below them,
    // so the look is taken again until no pending row is in sight.
    QList<qsizetype> due;
    do {
        due.clear();
        const QRect sight = m_list->viewport()->rect();
        for (qsizetype p = m_pendingRows.size() - 1; p >= 0; --p) {
            const auto& [item, workspace] = m_pendingRows[p];
            if (!workspace || m_list->row(item) < 0 || m_list->visualItemRect(item).intersects(sight))
                due.append(p);
        }
        // From the last: the places of those before stay as they were.
        for (const qsizetype p : std::as_const(due))
            makePendingRow(p);
    } while (!due.isEmpty() && !m_pendingRows.isEmpty());
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize && !m_pendingRows.isEmpty())
        makePendingRowsInSight();
    if (watched == m_list->viewport() && event->type() == QEvent::Paint) {
        m_list->viewport()->removeEventFilter(this);
        QTimer::singleShot(0, this, &SidebarView::makePendingRows);
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::updateDragAndDrop() {
    const bool movable = canReorder();
    m_list->setDragEnabled(movable);
    m_list->setAcceptDrops(movable);
    m_list->setDragDropMode(movable ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

void SidebarView::showSelection() {
    m_rebuilding = true;
    m_list->clearSelection();
    if (m_selection) {
        for (int i = 0; i < m_list->count(); ++i) {
            QListWidgetItem* item = m_list->item(i);
            if (item->data(Qt::UserRole).toUuid() == *m_selection) {
                // The selected row is made at once, wherever it is in the list.
                item->setSelected(true);
                if (!m_list->itemWidget(item)) {
                    for (qsizetype p = 0; p < m_pendingRows.size(); ++p) {
                        if (m_pendingRows[p].first == item) {
                            makePendingRow(p);
                            break;
                        }
                    }
                }
                m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            }
        }
    }
    m_rebuilding = false;
    showRowSelection();
}

void SidebarView::showRowSelection() {
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (auto* r = qobject_cast<WorkspaceRow*>(m_list->itemWidget(item)))
            r->setSelected(item->isSelected());
    }
}

void SidebarView::moveRows(const QList<int>& sourceRows, int destination) {
    if (!canReorder() || !m_env.context)
        return;
    SidebarLogic::reorder(workspaces(), sourceRows, destination, *m_env.context);
    // The new order: sorted again by the sort indices just written.
    QList<Workspace*> ordered = workspaces();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Workspace* a, const Workspace* b) { return a->sortIndex() < b->sortIndex(); });
    setWorkspaces(ordered);
}

WorkspaceContextMenu* SidebarView::makeContextMenu(Workspace* workspace, QWidget* parent) {
    return new WorkspaceContextMenu(workspace, m_env, parent);
}

void SidebarView::hotkeyConflictsChanged() {
    for (WorkspaceRow* r : rows())
        r->refresh();
}

} // namespace zenspan
