#pragma once

#include "model/WindowLayout.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zenspan {

class Snapshot;
class WorkspaceController;

// One snapshot in the Snapshots tab: chevron, time, miniature, title and subtitle, then "Now"
// for the current state or Restore and delete buttons. A click anywhere on the header shows or
// hides the snapshot's windows. The header's context menu (not for the current row) offers
// Restore, enabled even while busy, and "Delete Snapshot…". The row changes no model data.
//
// Object names: "timelineRow" (property "snapshotID"), "timelineRowHeader", "timelineChevron",
// "timelineTime", "miniLayout", "timelineTitle", "timelineSubtitle", "timelineNow",
// "timelineRestore", "timelineDelete", SnapshotWindowList.
class TimelineRow final : public QWidget {
    Q_OBJECT
public:
    // `windows` gives the snapshot's saved windows, decoded by the caller (who may keep them). It
    // is asked only when the row needs them: when its header is first painted (the window count
    // and the miniature) or its windows are shown; a row built off screen decodes nothing.
    using WindowsSource = std::function<QList<WindowLayout>()>;
    TimelineRow(Snapshot* snapshot, WindowsSource windows, bool isCurrent, std::function<void()> restore,
                std::function<void()> remove, WorkspaceController* controller, bool expanded = false,
                QWidget* parent = nullptr);

    Snapshot* snapshot() const;
    bool isCurrent() const { return m_isCurrent; }
    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();
    // The context menu's items (empty for the current row); the caller owns the menu.
    QMenu* makeContextMenu(QWidget* parent);

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateBusy();
    void updateChevron();
    const QList<WindowLayout>& windows();
    // The subtitle, once: it names the window count, which needs the windows decoded.
    void fillSubtitle();

    QPointer<Snapshot> m_snapshot;
    bool m_isCurrent;
    std::function<void()> m_restore;
    std::function<void()> m_remove;
    QPointer<WorkspaceController> m_controller;
    WindowsSource m_windowsSource;
    std::optional<QList<WindowLayout>> m_windows;
    QLabel* m_subtitle = nullptr;
    bool m_subtitleFilled = false;
    bool m_expanded = false;
    QWidget* m_header = nullptr;
    QToolButton* m_chevron = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace zenspan
