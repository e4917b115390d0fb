#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QFormLayout;

namespace zenspan {

class PlatformWorkspace;

// Whether Zenspan may script another application.
enum class AutomationStatus { allowed, denied, notAsked, appNotRunning, unknown };

// The applications whose windows Zenspan reads through scripts (the browsers, the terminals,
// the file manager), each with its status. Linux has no consent step for this: an application
// that runs is reachable, one that does not is asked when it runs.
//
// Object names: "automationPermissions", per row "permissionRow" (property "bundleID") with
// "permissionStatus" (property "status").
class AutomationPermissionsView final : public QWidget {
    Q_OBJECT
public:
    struct App {
        QString bundleID;
        QString name;
        friend bool operator==(const App&, const App&) = default;
    };

    AutomationPermissionsView(QList<App> apps, PlatformWorkspace* workspace, QWidget* parent = nullptr);

    // The targets, in order: the Chromium-family browsers sorted, the Safari family sorted, the
    // terminal, iTerm2 and the file manager.
    static QStringList targetBundleIDs();
    // The installed targets with their names, in the order of the targets.
    static QList<App> installedBrowsers(const PlatformWorkspace& workspace);
    // The status a platform result code stands for: 0 allowed, -1743 denied, -1744 not asked,
    // -600 not running, anything else unknown.
    static AutomationStatus statusForCode(int code);
    // This desktop's answer for one target: reachable while it runs.
    static AutomationStatus permissionStatus(const PlatformWorkspace& workspace, const QString& bundleID);

    AutomationStatus status(const QString& bundleID) const { return m_statuses.value(bundleID, AutomationStatus::unknown); }
    // Reads every row's status again (also done each time the view is shown).
    void refreshStatuses();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    QList<App> m_apps;
    PlatformWorkspace* m_workspace;
    QHash<QString, AutomationStatus> m_statuses;
    QFormLayout* m_rows = nullptr;
};

} // namespace zenspan
