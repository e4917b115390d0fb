/*
 * Shows one snapshot as a header line that unfolds into its window list. The windows are fetched
 * through a callback on first need and cached, so miniature, subtitle and list share one fetch.
 * The row filters its header's events: painting fills the subtitle, a left click folds or unfolds,
 * and a context-menu request opens the menu. Restore and delete are callbacks supplied by the
 * creator; a row for the current state offers neither.
 */
#include "screens/TimelineRow.h"

#include "model/Snapshot.h"
#include "screens/MiniLayout.h"
#include "screens/SnapshotWindowList.h"
#include "screens/TimelineModel.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverHighlight.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/SymbolIcons.h"
#include "workspace/WorkspaceController.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

namespace zenspan {

// The snapshot must not be null here, as its id, date and title are read at once; later uses test
// m_snapshot first.
TimelineRow::TimelineRow(Snapshot* snapshot, WindowsSource windows, bool isCurrent, std::function<void()> restore,
                         std::function<void()> remove, WorkspaceController* controller, bool expanded, QWidget* parent)
    : QWidget(parent), m_snapshot(snapshot), m_isCurrent(isCurrent), m_restore(std::move(restore)),
      m_remove(std::move(remove)), m_controller(controller), m_windowsSource(std::move(windows)) {
    setObjectName(QStringLiteral("timelineRow"));
    setProperty("snapshotID", snapshot->id());
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("timelineRowHeader"));
    m_header->installEventFilter(this);
    HoverHighlight::apply(m_header, 8);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(6, 8, 6, 8);
    header->setSpacing(14);

    m_chevron = new QToolButton(m_header);
    m_chevron->setObjectName(QStringLiteral("timelineChevron"));
    m_chevron->setAutoRaise(true);
    m_chevron->setFixedWidth(14);
    HoverIconButtonStyle::apply(m_chevron);
    connect(m_chevron, &QToolButton::clicked, this, &TimelineRow::toggleExpanded);
    header->addWidget(m_chevron);

    auto* time = new QLabel(TimelineModel::timeText(snapshot->createdAt()), m_header);
    time->setObjectName(QStringLiteral("timelineTime"));
    time->setFont(AppStyle::font(AppStyle::TextStyle::callout));
    time->setMinimumWidth(52);
    AppStyle::setTextColor(time, AppStyle::secondary(this));
    header->addWidget(time);

    // The miniature's callback checks the row and then the snapshot. With the row gone it leaves
    // both lists as passed; with only the snapshot gone it still gives the windows.
    const QPointer<TimelineRow> self(this);
    header->addWidget(new MiniLayout(
        [self](QList<WindowLayout>& windows, QList<std::optional<QByteArray>>& thumbnails) {
            if (!self)
                return;
            windows = self->windows();
            if (self->m_snapshot)
                thumbnails = self->m_snapshot->thumbnails();
        },
        m_header));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(TimelineModel::titleLine(isCurrent, snapshot->title()), m_header);
    title->setObjectName(QStringLiteral("timelineTitle"));
    // Plain text shows a title containing markup literally; a label's default format could render
    // it as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppStyle::font(AppStyle::TextStyle::body, QFont::Medium));
    texts->addWidget(title);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("timelineSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_subtitle, AppStyle::secondary(this));
    texts->addWidget(m_subtitle);
    // The current state with a title names the title, not the count: nothing to decode for it.
    if (isCurrent && snapshot->title())
        fillSubtitle();
    header->addLayout(texts);
    header->addStretch(1);

    if (isCurrent) {
        auto* now = new QLabel(localized("Now"), m_header);
        now->setObjectName(QStringLiteral("timelineNow"));
        now->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::Medium));
        AppStyle::setTextColor(now, AppStyle::secondary(this));
        header->addWidget(now);
    } else {
        m_restoreButton = new QPushButton(localized("Restore"), m_header);
        m_restoreButton->setObjectName(QStringLiteral("timelineRestore"));
        connect(m_restoreButton, &QPushButton::clicked, this, [this] {
            // The callback may lead to this row being deleted, which would destroy m_restore while
            // it runs. The local copy keeps the function alive until it returns; the delete button
            // and the menu actions do likewise.
            const auto restore = m_restore;
            if (restore)
                restore();
        });
        header->addWidget(m_restoreButton);
        auto* trash = new HoverIconButton(QStringLiteral("trash"), 14, m_header);
        trash->setObjectName(QStringLiteral("timelineDelete"));
        trash->setToolTip(localized("Delete snapshot"));
        trash->setAccessibleName(localized("Delete snapshot"));
        connect(trash, &QAbstractButton::clicked, this, [this] {
            const auto remove = m_remove;
            if (remove)
                remove();
        });
        header->addWidget(trash);
        m_header->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    m_layout->addWidget(m_header);
    // Without a controller there is nothing to follow, and updateBusy leaves the Restore button
    // enabled.
    if (controller)
        connect(controller, &WorkspaceController::busyChanged, this, &TimelineRow::updateBusy);
    updateBusy();
    updateChevron();
    // Comes last because it uses the layout and the chevron. The expandedChanged it emits goes out
    // before the creator can connect to this row.
    if (expanded)
        toggleExpanded();
}

// An empty result is cached too, so a snapshot without windows is not asked for again. The
// reference points into the row and is valid only while the row lives.
const QList<WindowLayout>& TimelineRow::windows() {
    if (!m_windows)
        m_windows = m_windowsSource ? m_windowsSource() : QList<WindowLayout>();
    return *m_windows;
}

// Runs from the header's paint events, so the flag is what keeps the text from being set, and
// another repaint requested, each time.
void TimelineRow::fillSubtitle() {
    if (m_subtitleFilled || !m_snapshot)
        return;
    m_subtitleFilled = true;
    // A titled current state shows its title in place of the count, so 0 is passed and windows()
    // is not called, which avoids the fetch.
    const bool countless = m_isCurrent && m_snapshot->title();
    m_subtitle->setText(TimelineModel::subtitle(m_snapshot->reasonRaw(), m_isCurrent, m_snapshot->title(),
                                                countless ? 0 : int(windows().size())));
}

// A row for the current state has no Restore button, hence the null test.
void TimelineRow::updateBusy() {
    if (m_restoreButton)
        m_restoreButton->setEnabled(!(m_controller && m_controller->isBusy()));
}

void TimelineRow::updateChevron() {
    QPixmap chevron = SymbolIcons::pixmap(QStringLiteral("chevron.right"), 10, AppStyle::secondary(this), devicePixelRatioF());
    // One right-pointing image serves both states; turned by 90 degrees it points down.
    if (m_expanded)
        chevron = chevron.transformed(QTransform().rotate(90));
    m_chevron->setIcon(QIcon(chevron));
    m_chevron->setToolTip(m_expanded ? localized("Hide the windows") : localized("Show the windows in their order"));
    m_chevron->setAccessibleName(m_expanded ? localized("Hide the windows") : localized("Show the windows"));
}

// The list is built on the first expansion and afterwards only hidden or shown. The signal is sent
// last, when the list and the chevron already match the new state.
void TimelineRow::toggleExpanded() {
    m_expanded = !m_expanded;
    if (m_expanded && !m_list) {
        m_list = new SnapshotWindowList(windows(), this);
        // The left margin lines the list up with the time label: header margin 6 + chevron 14 +
        // spacing 14 = 34.
        m_list->setContentsMargins(34, 0, 0, 8);
        m_layout->addWidget(m_list);
    }
    if (m_list)
        m_list->setVisible(m_expanded);
    updateChevron();
    emit expandedChanged(m_expanded);
}

// Returns null for the current state, so callers must test the result. The actions hold the row
// weakly because a menu with another parent can outlive it.
QMenu* TimelineRow::makeContextMenu(QWidget* parent) {
    if (m_isCurrent)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("timelineRowMenu"));
    QPointer<TimelineRow> self(this);
    QAction* restore = menu->addAction(localized("&Restore"));
    restore->setObjectName(QStringLiteral("timelineMenuRestore"));
    connect(restore, &QAction::triggered, menu, [self] {
        if (self && self->m_restore) {
            const auto action = self->m_restore;
            action();
        }
    });
    QAction* remove = menu->addAction(localized("&Delete Snapshot…"));
    remove->setObjectName(QStringLiteral("timelineMenuDelete"));
    connect(remove, &QAction::triggered, menu, [self] {
        if (self && self->m_remove) {
            const auto action = self->m_remove;
            action();
        }
    });
    return menu;
}

bool TimelineRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header) {
        if (event->type() == QEvent::Paint) {
            // Waiting for the first paint means a row that is never scrolled into view does not
            // fetch its windows for the subtitle.
            fillSubtitle();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Releasing outside the header does nothing, so a press can be cancelled by dragging
            // away.
            if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()))
                toggleExpanded();
        } else if (event->type() == QEvent::ContextMenu) {
            if (QMenu* menu = makeContextMenu(this)) {
                // popup() returns at once, so the menu cannot be deleted after the call; it
                // deletes itself when closed.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            }
            // The request is consumed even when there is no menu, so it does not travel on to a
            // widget behind the row.
            return true;
        }
    }
    // Painting and clicks are only observed; they continue to the header, which still draws
    // itself.
    return QWidget::eventFilter(watched, event);
}

} // namespace zenspan

namespace zenspan {
// Can be null once the snapshot is gone, so callers need to test it.
Snapshot* TimelineRow::snapshot() const { return m_snapshot.data(); }
} // namespace zenspan
