#pragma once

#include "screens/AppsTabModel.h"
#include "screens/PathRow.h"
#include "screens/ScreenEnvironment.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace zenspan {

class CoalescedCall;

class AppRow;
class CardView;
class LaunchProfile;
class Workspace;

// The "Apps" tab of the detail view: a card with one row per launch profile (status, content
// summary, content switch, volume, launch profile or content editor, removal), the layout-only
// hint when it applies and a caption on launch profiles. Rows follow the model: a change
// anywhere (a save, the active workspace) updates them in place, keeping what is expanded and
// what is being typed.
//
// Object names: "appsTab", "appsCard", "appsEmpty", AppRow, "layoutOnlyHint", "appsCaption".
class AppsTabView final : public QWidget {
    Q_OBJECT
public:
    // What the tab asks of the world besides the screen environment; empty members take the
    // live defaults.
    struct Services {
        AppsTabModel::Probes probes;
        // Applications bring their windows back by themselves after a quit (so the
        // layout-only hint stays hidden). Linux has no such switch: true.
        std::function<bool()> quitKeepsWindows;
        // Records a change of the saved layout: sets updatedAt and records or refreshes the
        // "Layout edited" snapshot (the layout editor's commit).
        std::function<void(Workspace&, const QDateTime& now)> commitEdit;
        PathRow::Chooser chooser;
    };

    AppsTabView(Workspace* workspace, ScreenEnvironment environment, Services services = {}, QWidget* parent = nullptr);

    QList<AppRow*> rows() const { return m_rows; }
    AppRow* row(const QString& bundleID) const;
    const AppsTabModel::State& state() const { return m_state; }

    // Builds the rows again from the model now (changes are otherwise picked up on the next
    // turn of the event loop).
    void refresh();

    // The row actions.
    void applyContentEdit(int index, const QString& text);
    void removeApp(LaunchProfile* profile);
    void save();

private:
    void scheduleRefresh();
    AppsTabModel::Input input() const;

    QPointer<Workspace> m_workspace;
    ScreenEnvironment m_env;
    Services m_services;
    CardView* m_card = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_hint = nullptr;
    QList<AppRow*> m_rows;
    AppsTabModel::State m_state;
    CoalescedCall* m_refresh = nullptr;
};

} // namespace zenspan
