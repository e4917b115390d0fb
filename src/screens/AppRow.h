#pragma once

#include "screens/AppsTabModel.h"
#include "screens/PathRow.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zenspan {

class AppState;
class AppVolumeService;
class LaunchProfile;
class Workspace;

// One application of the Apps tab: a header (disclosure chevron when there are details, icon,
// name and identifier, content summary and status, remove button) over the details shown while
// expanded: the content switch, the volume slider and the launch profile (the window content
// editor when the app has editable saved windows, else the launch-profile editor). A click
// anywhere on the header expands or collapses a row that has details.
//
// Object names: "appRow" (property "bundleID"), "appRowHeader", "appRowChevron", "appRowName",
// "appRowBundleID", "appRowContent", "appRowStatus", "appRowRemove", "appRowDetails",
// "appRowProfileTitle".
class AppRow final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int index, const QString& text)> editContent;
        std::function<void()> remove;
        std::function<void()> save;
        PathRow::Chooser chooser;
        AppState* appState = nullptr;
        AppVolumeService* volumes = nullptr;
    };

    AppRow(Workspace* workspace, LaunchProfile* profile, const AppsTabModel::Row& row, Actions actions,
           QWidget* parent = nullptr);

    LaunchProfile* profile() const;
    const AppsTabModel::Row& row() const { return m_row; }
    // Shows a newer state of the same application; editors keep what is being typed.
    void setRow(const AppsTabModel::Row& row);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // What a click on the header or the chevron does: toggles a row that has details.
    void toggleExpanded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHeader();
    void rebuildDetails();
    // What decides the details' widgets (rebuilt only when it changes).
    QString detailsShape() const;

    QPointer<Workspace> m_workspace;
    QPointer<LaunchProfile> m_profile;
    AppsTabModel::Row m_row;
    Actions m_actions;
    bool m_expanded = false;
    QWidget* m_header = nullptr;
    QToolButton* m_chevron = nullptr;
    QLabel* m_content = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_details = nullptr;
    QString m_detailsShape;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace zenspan
