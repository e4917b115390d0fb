#pragma once

#include "screens/ScreenEnvironment.h"
#include "model/WindowLayout.h"
#include "screens/TimelineModel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace zenspan {

class DisclosureGroup;
class Snapshot;
class TimelineRow;
class Workspace;

// The "Snapshots" tab: "Create snapshot", then the workspace's snapshots newest first in
// collapsible sections (today, yesterday, each day of the last week, months with their days
// folded). A row restores its snapshot (the saved windows become the snapshot's, then the
// workspace is switched to) or deletes it; a section deletes all of its snapshots but the
// newest, which stands for the current state. Deleting asks first unless the user ticked the
// question's "Don't ask again" (the "askBeforeDeletingSnapshots" setting). The rows of a
// section are made when it is first opened.
//
// A pending question holds snapshot ids, looked up again when it is answered: snapshots gone
// by then (Auto Save prunes old ones) are skipped.
//
// Object names: "timelineTab", "createSnapshotButton", "timelineEmpty", "timelineSection"
// (property "key"; a DisclosureGroup), "timelineDay" (property "key"), "sectionTitle",
// "sectionCount", "sectionDelete", TimelineRow; the questions "deleteSnapshotConfirmation" and
// "deleteSnapshotsConfirmation" with "confirmDeleteButton" and the check box
// "dontAskAgain".
class TimelineView final : public QWidget {
    Q_OBJECT
public:
    static const QString askBeforeDeletingSnapshotsKey; // "askBeforeDeletingSnapshots"

    TimelineView(Workspace* workspace, ScreenEnvironment environment, QWidget* parent = nullptr);
    ~TimelineView() override;

    const QList<TimelineModel::GroupItem>& groups() const { return m_groups; }
    QList<DisclosureGroup*> sections() const { return m_sections; }
    QList<TimelineRow*> rows() const;

    bool asksBeforeDeleting() const;
    void requestDelete(Snapshot* snapshot);
    void requestBlockDelete(const QString& title, const QList<Snapshot*>& snapshots);
    void restore(Snapshot* snapshot);
    void createSnapshot();

    // Builds the sections again now (changes are otherwise picked up on the next turn, and only
    // when the snapshots or the day changed, so a save elsewhere does not redraw the list).
    void rebuild();

private:
    struct PendingBlock {
        QUuid id;
        QString title;
        QList<QUuid> snapshots;
    };

    void scheduleRebuild();
    void rebuildIfChanged();
    QString signature() const;
    void updateCreateButton();
    QWidget* sectionLabel(const QString& title, int count, const QList<Snapshot*>& snapshots, bool headline);
    QWidget* makeRows(const QList<Snapshot*>& snapshots, QWidget* parent);
    void addRows(QWidget* host, const QList<QPointer<Snapshot>>& snapshots, qsizetype from);
    void fillSection(DisclosureGroup* group, const TimelineModel::GroupItem& item);
    bool expansion(const QString& key, bool byDefault) const;
    QList<Snapshot*> resolve(const QList<QUuid>& ids) const;
    // The snapshot's saved windows, decoded once per version of its data (rebuilds reuse them).
    QList<WindowLayout> windowsOf(const Snapshot& snapshot);
    QMessageBox* askToDelete(const QString& name, const QString& title, const QString& message,
                             const QString& action);
    void confirmDelete();
    void confirmBlockDelete();

    QPointer<Workspace> m_workspace;
    ScreenEnvironment m_env;
    QPushButton* m_create = nullptr;
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_sectionsLayout = nullptr;
    QList<DisclosureGroup*> m_sections;
    QList<TimelineModel::GroupItem> m_groups;
    std::optional<QUuid> m_currentID;
    QHash<QString, bool> m_expanded;
    QSet<QUuid> m_expandedRows;
    std::optional<QUuid> m_pendingDelete;
    std::optional<PendingBlock> m_pendingBlock;
    QPointer<QMessageBox> m_question;
    bool m_rebuildQueued = false;
    QString m_signature;
    struct DecodedWindows {
        quint64 revision = 0;
        QList<WindowLayout> windows;
    };
    QHash<QUuid, DecodedWindows> m_decoded;
};

} // namespace zenspan
