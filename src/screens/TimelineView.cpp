/*
 * Shows a workspace's snapshots as nested sections that are filled lazily, and turns clicks on
 * them into restore, delete and create work. Model changes and saves pass through scheduleRebuild,
 * which waits one turn of the event loop, and rebuildIfChanged, which compares a text signature so
 * that unrelated saves leave the widgets alone. rebuild then groups the snapshots and makes
 * section headers, while fillSection, makeRows and addRows make the rows of open sections. What
 * the user has opened is kept in m_expanded and m_expandedRows, apart from the widgets, so it
 * survives a rebuild. Deletions go through a request step that may ask, then a confirm step that
 * looks the snapshots up again by id.
 */
#include "screens/TimelineView.h"

#include "capture/TimelineGroups.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/UserDefaults.h"
#include "model/Workspace.h"
#include "screens/TimelineRestore.h"
#include "screens/TimelineRow.h"
#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/SymbolIcons.h"
#include "workspace/SnapshotByHand.h"
#include "workspace/WorkspaceController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zenspan {

// The name under which the user's choice is stored in the defaults. With a different string, a
// stored "Don't ask again" would no longer be found and the questions would come back.
const QString TimelineView::askBeforeDeletingSnapshotsKey = QStringLiteral("askBeforeDeletingSnapshots");

TimelineView::TimelineView(Workspace* workspace, ScreenEnvironment environment, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_env(std::move(environment)) {
    setObjectName(QStringLiteral("timelineTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addStretch(1);
    m_create = new QPushButton(localized("Create snapshot"), this);
    m_create->setObjectName(QStringLiteral("createSnapshotButton"));
    connect(m_create, &QPushButton::clicked, this, &TimelineView::createSnapshot);
    header->addWidget(m_create);
    layout->addLayout(header);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("timelineEmpty"));
    m_empty->setMinimumHeight(240);
    auto* empty = new QVBoxLayout(m_empty);
    empty->addStretch(1);
    auto* icon = new QLabel(m_empty);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("clock.arrow.circlepath"), 40, AppStyle::secondary(this),
                                        devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    empty->addWidget(icon);
    auto* title = new QLabel(localized("No Snapshots Yet"), m_empty);
    title->setFont(AppStyle::font(AppStyle::TextStyle::title2, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    auto* description =
        new QLabel(localized("Snapshots appear here when you capture, update or auto-save this workspace."), m_empty);
    AppStyle::makeCaption(description);
    description->setAlignment(Qt::AlignCenter);
    empty->addWidget(description);
    empty->addStretch(1);
    layout->addWidget(m_empty);

    // The sections get their own container, whose layout rebuild fills through m_sectionsLayout.
    // The create button and the empty notice stay outside it and are never rebuilt.
    auto* sections = new QWidget(this);
    m_sectionsLayout = new QVBoxLayout(sections);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(16);
    layout->addWidget(sections);

    // The signal carries the property name as a C string, so it is wrapped in a QByteArray to
    // compare the text and not the pointer. Changes to other workspace properties do not queue a
    // rebuild from here.
    if (workspace)
        connect(workspace, &PersistentModel::changed, this, [this](const char* property) {
            if (QByteArray(property) == "snapshots")
                scheduleRebuild();
        });
    // A change inside a snapshot, such as its title, need not touch the workspace's own list, so
    // saves are watched too. The signature check later drops those that change nothing shown here.
    if (m_env.context)
        connect(m_env.context, &ModelContext::didSave, this, &TimelineView::scheduleRebuild);
    if (m_env.controller)
        connect(m_env.controller, &WorkspaceController::busyChanged, this, &TimelineView::updateCreateButton);
    if (m_env.appState)
        connect(m_env.appState, &AppState::accessibilityTrustedChanged, this, &TimelineView::updateCreateButton);
    // The signals above report only later changes, so the button's state and the sections are set
    // once by hand. Both calls need the widgets made earlier in this constructor.
    updateCreateButton();
    rebuild();
}

TimelineView::~TimelineView() {
    if (m_question)
        m_question->deleteLater();
}

// Finds the rows that exist at this moment. A section that was never opened has none, and a long
// list may still be waiting for its later batches, so the result can be shorter than the number of
// snapshots.
QList<TimelineRow*> TimelineView::rows() const { return findChildren<TimelineRow*>(); }

// Asking is the fallback: the answer is true without an app state and also when the setting was
// never stored. Only a stored false turns the questions off.
bool TimelineView::asksBeforeDeleting() const {
    return !m_env.appState || m_env.appState->defaults().boolValue(askBeforeDeletingSnapshotsKey).value_or(true);
}

// Creating needs accessibility access and an idle controller. A missing app state counts as no
// access, while a missing controller counts as idle here and is caught in createSnapshot. The
// tooltip explains the lack of access; being busy leaves it unchanged.
void TimelineView::updateCreateButton() {
    const bool trusted = m_env.appState && m_env.appState->isAccessibilityTrusted();
    const bool busy = m_env.controller && m_env.controller->isBusy();
    m_create->setEnabled(trusted && !busy);
    m_create->setToolTip(trusted ? localized("Save the current windows of this workspace's apps")
                                 : localized("Needs Accessibility access"));
}

// Merges a burst of signals into one check. If a deletion reports both a changed list and a save
// in the same turn, the first call starts the timer and the second returns at once.
void TimelineView::scheduleRebuild() {
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so that a change raised while rebuilding can queue another
        // turn instead of being lost.
        m_rebuildQueued = false;
        rebuildIfChanged();
    });
}

// The user's recorded choice wins over the default. Section keys and day keys share this one map,
// so they must not collide.
bool TimelineView::expansion(const QString& key, bool byDefault) const { return m_expanded.value(key, byDefault); }

// Builds the header widget without a parent, for the DisclosureGroup that receives it. The count
// is display text only; whether a delete button appears depends on the deletable snapshots, so a
// section holding just the current state shows a count but no button.
QWidget* TimelineView::sectionLabel(const QString& title, int count, const QList<Snapshot*>& snapshots, bool headline) {
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* name = new QLabel(title, label);
    name->setObjectName(QStringLiteral("sectionTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(headline ? AppStyle::font(AppStyle::TextStyle::headline, QFont::DemiBold)
                           : AppStyle::font(AppStyle::TextStyle::callout, QFont::Medium));
    row->addWidget(name);
    auto* number = new QLabel(localized("%n snapshot(s)", nullptr, count), label);
    number->setObjectName(QStringLiteral("sectionCount"));
    number->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(number, AppStyle::secondary(label));
    row->addWidget(number);
    row->addStretch(1);
    if (m_workspace && !TimelineGroups::deletableSnapshots(snapshots, *m_workspace).isEmpty()) {
        auto* trash = new HoverIconButton(QStringLiteral("trash"), 14, label);
        trash->setObjectName(QStringLiteral("sectionDelete"));
        trash->setToolTip(localized("Delete these snapshots"));
        trash->setAccessibleName(localized("Delete snapshots of %1").arg(title));
        // The header can stay on screen while snapshots disappear, so the button keeps weak
        // pointers and drops the dead ones when clicked. requestBlockDelete reads the id of each
        // entry and relies on getting no nulls.
        QList<QPointer<Snapshot>> weak;
        for (Snapshot* s : snapshots)
            weak.append(s);
        const QPointer<TimelineView> self(this);
        connect(trash, &QAbstractButton::clicked, label, [self, title, weak] {
            if (!self)
                return;
            QList<Snapshot*> alive;
            for (const auto& s : weak)
                if (s)
                    alive.append(s);
            self->requestBlockDelete(title, alive);
        });
        row->addWidget(trash);
    }
    return label;
}

// Makes the host with the vertical layout that addRows expects, and adds the first batch before
// returning. Weak pointers are passed on because later batches run in later turns, when some
// snapshots may be gone.
QWidget* TimelineView::makeRows(const QList<Snapshot*>& snapshots, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* list = new QVBoxLayout(host);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    QList<QPointer<Snapshot>> weak;
    for (Snapshot* s : snapshots)
        weak.append(s);
    addRows(host, weak, 0);
    return host;
}

void TimelineView::addRows(QWidget* host, const QList<QPointer<Snapshot>>& snapshots, qsizetype from) {
    // A screenful of rows at once; the rest on the next turns of the event loop, so that a long
    // day paints its first rows without waiting for all of them (a row reads its snapshot's
    // saved windows when it is first painted). Each screenful is made inside a hidden batch
    // widget that is then shown once: showing rows one by one into a visible list would lay out
    // the whole growing list again for every row. (Holding the host's painting meanwhile would
    // visit every row made so far each time.)
    constexpr qsizetype chunk = 24;
    // The cast is unchecked: the host must come from makeRows, which gives it a QVBoxLayout.
    auto* list = static_cast<QVBoxLayout*>(host->layout());
    const QPointer<TimelineView> self(this);
    // The end is capped at the list size. With 60 snapshots the calls cover indexes 0 to 23, 24 to
    // 47 and 48 to 59, and the last one starts no timer because its end equals 60.
    const qsizetype end = std::min(snapshots.size(), from + chunk);
    auto* batch = new QWidget(host);
    batch->setObjectName(QStringLiteral("timelineRows"));
    auto* rows = new QVBoxLayout(batch);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = from; i < end; ++i) {
        // Snapshots that vanished since the list was made are skipped but still use up their
        // index, so a batch may hold fewer rows than the chunk size and the next start index stays
        // right.
        Snapshot* snapshot = snapshots[i];
        if (!snapshot || snapshot->isDeleted())
            continue;
        const QPointer<Snapshot> weak(snapshot);
        const QUuid id = snapshot->id();
        // The row calls these functions long after this loop, so each one checks that both the
        // view and the snapshot still exist. The windows function then yields an empty list, and
        // the other two do nothing.
        auto* row = new TimelineRow(
            snapshot,
            [self, weak] { return self && weak ? self->windowsOf(*weak) : QList<WindowLayout>(); },
            m_currentID == std::optional<QUuid>(id),
            [self, weak] {
                if (self && weak)
                    self->restore(weak);
            },
            [self, weak] {
                if (self && weak)
                    self->requestDelete(weak);
            },
            m_env.controller, m_expandedRows.contains(id), batch);
        // Open rows are remembered by id, not by pointer, because a rebuild replaces the row
        // widgets. The new row reads the set through its expanded argument.
        connect(row, &TimelineRow::expandedChanged, this, [this, id](bool expanded) {
            if (expanded)
                m_expandedRows.insert(id);
            else
                m_expandedRows.remove(id);
        });
        rows->addWidget(row);
    }
    list->addWidget(batch);
    batch->show();
    if (end < snapshots.size()) {
        const QPointer<QWidget> weakHost(host);
        // The host is the timer's context, so a host destroyed by a rebuild takes its pending
        // batch with it. The next batch starts at this one's end, so no index is made twice.
        QTimer::singleShot(0, host, [self, weakHost, snapshots, end] {
            if (self && weakHost)
                self->addRows(weakHost, snapshots, end);
        });
    }
}

// Fills a section on its first opening. Sections other than months list their rows directly; a
// month gets one folded group for each day, whose rows wait until that day is opened. A month with
// 20 days therefore costs 20 headers and no rows at first.
void TimelineView::fillSection(DisclosureGroup* group, const TimelineModel::GroupItem& item) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (item.kind.type != TimelineGroups::Kind::Type::month) {
        for (const TimelineModel::DayItem& day : item.days)
            layout->addWidget(makeRows(day.snapshots, content));
    } else {
        for (const TimelineModel::DayItem& day : item.days) {
            const QString key = TimelineModel::dayKey(day.day);
            auto* nested = new DisclosureGroup(
                sectionLabel(TimelineModel::dayTitle(day.day), int(day.snapshots.size()), day.snapshots, false), nullptr,
                false, content);
            nested->setObjectName(QStringLiteral("timelineDay"));
            nested->setProperty("key", key);
            nested->setContentsMargins(12, 0, 0, 0);
            const QList<Snapshot*> snapshots = day.snapshots;
            // Makes the day's rows once: closing and opening the day again finds the content
            // already there and keeps it.
            auto open = [this, nested, snapshots](bool expanded) {
                if (expanded && !nested->content())
                    nested->setContent(makeRows(snapshots, nullptr));
            };
            connect(nested, &DisclosureGroup::expandedChanged, this, [this, key, open](bool expanded) {
                m_expanded.insert(key, expanded);
                open(expanded);
            });
            // The default is closed, so this is true only for a day the user opened before the
            // rebuild. The content is set before expanding, and a signal from setExpanded would
            // merely store the same value again, so it needs no blocking.
            if (expansion(key, false)) {
                open(true);
                nested->setExpanded(true);
            }
            layout->addWidget(nested);
        }
    }
    group->setContent(content);
}

// Must run before signature, which uses m_workspace without checking it. A deleted workspace
// leaves the present sections as they are.
void TimelineView::rebuildIfChanged() {
    if (!m_workspace || m_workspace->isDeleted())
        return;
    if (signature() != m_signature)
        rebuild();
}

// The text is compared for equality and never parsed. Anything new that a section or row displays
// from a snapshot has to be added here, or a change to it would not refresh the list.
QString TimelineView::signature() const {
    // What the sections show: the day, and each snapshot's identity, time, title, reason and
    // saved windows (by their revision: the layouts are not read from the store for this).
    const QDateTime now = m_env.clock ? m_env.clock->now() : QDateTime::currentDateTimeUtc();
    // The local date is part of the text because groups such as today and yesterday shift at
    // midnight. The first save on a new day then rebuilds even when no snapshot changed.
    QString text = now.toLocalTime().date().toString(Qt::ISODate);
    for (const Snapshot* s : m_workspace->snapshots()) {
        if (!s)
            continue;
        // A missing title is written as a marker, so that it differs from a title that is present
        // but empty.
        text += QLatin1Char('|') + s->id().toString(QUuid::Id128) + QLatin1Char(',') +
                QString::number(s->createdAt().toMSecsSinceEpoch()) + QLatin1Char(',') + s->reasonRaw() +
                QLatin1Char(',') + s->title().value_or(QStringLiteral("-none-")) + QLatin1Char(',') +
                QString::number(s->windowsRevision());
    }
    return text;
}

void TimelineView::rebuild() {
    if (!m_workspace || m_workspace->isDeleted())
        return;
    // Recorded before building, also when rebuild is called directly, so that the next queued
    // check compares against what is now on screen.
    m_signature = signature();
    // Old sections are hidden at once but destroyed later, since a rebuild may be reached from a
    // signal of a widget inside one of them. Deleting it directly would destroy the sender while
    // its handler is still running.
    for (DisclosureGroup* section : m_sections) {
        section->hide();
        section->deleteLater();
    }
    m_sections.clear();
    const QList<Snapshot*> sorted = TimelineModel::sortedSnapshots(*m_workspace);
    // The first sorted snapshot is the current state. This must be set before any section is
    // filled, because addRows compares ids with it to decide which row is marked current.
    m_currentID = sorted.isEmpty() ? std::nullopt : std::optional<QUuid>(sorted.first()->id());
    m_empty->setVisible(sorted.isEmpty());
    const QDateTime now = m_env.clock ? m_env.clock->now() : QDateTime::currentDateTimeUtc();
    m_groups = TimelineModel::groups(sorted, now);
    for (const TimelineModel::GroupItem& item : m_groups) {
        QList<Snapshot*> all;
        for (const TimelineModel::DayItem& day : item.days)
            all.append(day.snapshots);
        auto* section = new DisclosureGroup(sectionLabel(TimelineModel::groupTitle(item.kind), item.count, all, true),
                                            nullptr, false, m_sectionsLayout->parentWidget());
        section->setObjectName(QStringLiteral("timelineSection"));
        section->setProperty("key", item.key);
        const QString key = item.key;
        // The handler keeps its own copy, because the loop's reference points into m_groups, which
        // the next rebuild replaces.
        const TimelineModel::GroupItem copy = item;
        // Records each toggle under the section's key and fills the section on its first opening.
        connect(section, &DisclosureGroup::expandedChanged, this, [this, section, key, copy](bool expanded) {
            m_expanded.insert(key, expanded);
            if (expanded && !section->content())
                fillSection(section, copy);
        });
        if (expansion(key, item.isExpandedByDefault)) {
            fillSection(section, item);
            // Without the blocker, opening a section by default would run the handler above and be
            // stored as the user's choice. It would then stay open even after its default had
            // changed to closed.
            const QSignalBlocker block(section);
            section->setExpanded(true);
        }
        m_sectionsLayout->addWidget(section);
        section->show();
        m_sections.append(section);
    }
}

// A cache hit needs both the id and the revision. If revision 3 is stored and the snapshot is now
// at 4, the windows are decoded again and the insert replaces the old entry, so there is at most
// one entry for each snapshot.
QList<WindowLayout> TimelineView::windowsOf(const Snapshot& snapshot) {
    const quint64 revision = snapshot.windowsRevision();
    auto found = m_decoded.constFind(snapshot.id());
    if (found != m_decoded.constEnd() && found->revision == revision)
        return found->windows;
    const QList<WindowLayout> windows = snapshot.windows();
    m_decoded.insert(snapshot.id(), DecodedWindows{revision, windows});
    return windows;
}

// Returns the live snapshots in the order of the ids. Unknown or deleted ones are left out, so the
// result may be shorter than the input or empty, and callers must not match the two by index.
QList<Snapshot*> TimelineView::resolve(const QList<QUuid>& ids) const {
    QList<Snapshot*> found;
    if (!m_workspace)
        return found;
    for (const QUuid& id : ids) {
        for (Snapshot* s : m_workspace->snapshots()) {
            if (s && !s->isDeleted() && s->id() == id) {
                found.append(s);
                break;
            }
        }
    }
    return found;
}

// Builds the question without showing it, so that the caller can connect its handler before
// calling open. At most one question is current: an earlier one is closed and m_question moves to
// the new box.
QMessageBox* TimelineView::askToDelete(const QString& name, const QString& title, const QString& message,
                                       const QString& action) {
    if (m_question)
        m_question->close();
    auto* box = new QMessageBox(this);
    box->setObjectName(name);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed, and m_question, being a QPointer, then turns null by
    // itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The texts can contain a section title, which must appear literally and not be read as
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    auto* confirm = box->addButton(action, QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    // Cancel is both the default and the escape button, so pressing Enter or Escape on a freshly
    // opened question deletes nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    auto* dontAsk = new QCheckBox(localized("Don't ask again"), box);
    dontAsk->setObjectName(QStringLiteral("dontAskAgain"));
    box->setCheckBox(dontAsk);
    m_question = box;
    return box;
}

// Deletes at once when questions are off. Otherwise it stores the id and opens a question that
// does not block; control returns here before the user has answered, so the handler relies on
// m_pendingDelete and not on the snapshot pointer.
void TimelineView::requestDelete(Snapshot* snapshot) {
    if (!snapshot || !m_workspace || !m_env.context)
        return;
    if (!asksBeforeDeleting()) {
        SqliteSnapshotStore store(*m_env.context);
        (void)TimelineGroups::deleteSnapshot(snapshot, *m_workspace, store);
        return;
    }
    // A single and a block deletion are never pending together: each request clears the other kind
    // before asking.
    m_pendingBlock.reset();
    m_pendingDelete = snapshot->id();
    QMessageBox* box = askToDelete(QStringLiteral("deleteSnapshotConfirmation"), localized("Delete this snapshot?"),
                                   TimelineModel::deleteMessage(snapshot->createdAt()), localized("Delete Snapshot"));
    const QPointer<TimelineView> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, box](QAbstractButton* button) {
        // Ignores an answer from a box that a later question has replaced; otherwise it would act
        // on the newer request's id.
        if (!self || self->m_question != box)
            return;
        const bool confirmed = box->buttonRole(button) == QMessageBox::DestructiveRole;
        // The tick counts only together with a confirmed deletion. Ticking the box and then
        // cancelling leaves the questions on.
        if (confirmed && box->checkBox() && box->checkBox()->isChecked() && self->m_env.appState)
            self->m_env.appState->defaults().set(askBeforeDeletingSnapshotsKey, false);
        if (confirmed)
            self->confirmDelete();
        self->m_pendingDelete.reset();
    });
    box->open();
}

// Deletes the snapshot named by the pending id, if it still exists. The id is cleared before the
// deletion, so a second call finds nothing to do.
void TimelineView::confirmDelete() {
    if (!m_pendingDelete || !m_workspace || !m_env.context)
        return;
    const QList<Snapshot*> found = resolve({*m_pendingDelete});
    m_pendingDelete.reset();
    if (found.isEmpty())
        return;   // gone meanwhile
    SqliteSnapshotStore store(*m_env.context);
    (void)TimelineGroups::deleteSnapshot(found.first(), *m_workspace, store);
}

// The block version of requestDelete. The list must hold no null pointers, since their ids are
// read below.
void TimelineView::requestBlockDelete(const QString& title, const QList<Snapshot*>& snapshots) {
    if (!m_workspace || !m_env.context)
        return;
    if (!asksBeforeDeleting()) {
        SqliteSnapshotStore store(*m_env.context);
        (void)TimelineGroups::deleteSnapshots(snapshots, *m_workspace, store);
        return;
    }
    // The fresh id marks this one request. The handler compares it with the pending block, so an
    // answer to an older question cannot delete the snapshots of a newer one, even under the same
    // title.
    PendingBlock block{QUuid::createUuid(), title, {}};
    for (const Snapshot* s : snapshots)
        block.snapshots.append(s->id());
    m_pendingDelete.reset();
    m_pendingBlock = block;
    // The question names the number that can be deleted, which may be lower than the count in the
    // section header.
    const int count = int(TimelineGroups::deletableSnapshots(snapshots, *m_workspace).size());
    QMessageBox* box = askToDelete(QStringLiteral("deleteSnapshotsConfirmation"),
                                   localized("Delete the snapshots of %1?").arg(title),
                                   TimelineModel::blockDeleteMessage(count), localized("Delete Snapshots"));
    const QPointer<TimelineView> self(this);
    const QUuid requestID = block.id;
    connect(box, &QMessageBox::buttonClicked, this, [self, box, requestID](QAbstractButton* button) {
        if (!self || !self->m_pendingBlock || self->m_pendingBlock->id != requestID)
            return;
        const bool confirmed = box->buttonRole(button) == QMessageBox::DestructiveRole;
        if (confirmed && box->checkBox() && box->checkBox()->isChecked() && self->m_env.appState)
            self->m_env.appState->defaults().set(askBeforeDeletingSnapshotsKey, false);
        if (confirmed)
            self->confirmBlockDelete();
        self->m_pendingBlock.reset();
    });
    box->open();
}

// Takes the ids out of the pending block before clearing it, since resolve reads them from there.
// Snapshots that went away while the question was open drop out, and the rest are deleted in one
// call.
void TimelineView::confirmBlockDelete() {
    if (!m_pendingBlock || !m_workspace || !m_env.context)
        return;
    const QList<Snapshot*> found = resolve(m_pendingBlock->snapshots);
    m_pendingBlock.reset();
    SqliteSnapshotStore store(*m_env.context);
    (void)TimelineGroups::deleteSnapshots(found, *m_workspace, store);
}

// The work runs as a coroutine that can outlast this call and even the view. It therefore captures
// weak pointers to the model objects and not the view itself.
void TimelineView::restore(Snapshot* snapshot) {
    const QPointer<Snapshot> weakSnapshot(snapshot);
    const QPointer<Workspace> workspace = m_workspace;
    const QPointer<WorkspaceController> controller = m_env.controller;
    const QPointer<ModelContext> context = m_env.context;
    startMainActorTask(controller, [weakSnapshot, workspace, controller, context]() -> QCoro::Task<> {
        co_await TimelineRestore::restore(weakSnapshot, workspace, controller, context);
    });
}

void TimelineView::createSnapshot() {
    if (!m_workspace || !m_env.context || !m_env.controller)
        return;
    const QPointer<Workspace> workspace = m_workspace;
    const QPointer<WorkspaceController> controller = m_env.controller;
    // The store is shared because the task needs it after this function has returned; a local
    // object would be gone by then.
    auto store = std::make_shared<SqliteSnapshotStore>(*m_env.context);
    startMainActorTask(controller, [workspace, controller, store]() -> QCoro::Task<> {
        // Checked again inside the task, because the workspace or the controller may have gone
        // between the click and the moment the task runs.
        if (!workspace || !controller || workspace->isDeleted())
            co_return;
        // The namespace must be written out: inside this class the plain name would find the
        // member function, which takes no arguments.
        co_await zenspan::createSnapshot(workspace.data(), store, *controller);
    });
}

} // namespace zenspan
