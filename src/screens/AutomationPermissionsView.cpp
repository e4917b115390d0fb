/*
 * Shows for each application it was given whether that application can be scripted now, which on
 * this desktop comes down to whether it is running. The static functions supply the data: a fixed
 * list of targets is narrowed to the installed ones, and a status is derived from the running
 * applications. The widget keeps the latest answers in a map by bundle id; a refresh fills the map
 * first and then rebuilds the form from it. Showing the view triggers a refresh, but a program
 * that starts while it stays open does not.
 */
#include "screens/AutomationPermissionsView.h"

#include "platform/PlatformWorkspace.h"
#include "services/BrowserScripts.h"
#include "support/Localization.h"
#include "support/SwiftText.h"
#include "widgets/AppStyle.h"
#include "widgets/SymbolIcons.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace zenspan {

QStringList AutomationPermissionsView::targetBundleIDs() {
    // A QSet has no fixed iteration order, so without sorting the rows could change places between
    // runs. Each family is sorted by itself, which keeps the groups one after the other.
    auto sorted = [](const QSet<QString>& ids) {
        QStringList list(ids.begin(), ids.end());
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return text::less(a, b); });
        return list;
    };
    QStringList ids = sorted(BrowserScripts::chromiumBundleIDs());
    ids += sorted(BrowserScripts::safariBundleIDs());
    ids += {QStringLiteral("com.apple.Terminal"), QStringLiteral("com.googlecode.iterm2"), QStringLiteral("com.apple.finder")};
    return ids;
}

QList<AutomationPermissionsView::App> AutomationPermissionsView::installedBrowsers(const PlatformWorkspace& workspace) {
    QList<App> apps;
    for (const QString& id : targetBundleIDs()) {
        // A target without a URL counts as not installed and is skipped, so the result may be
        // shorter than the target list, or empty.
        const std::optional<QUrl> url = workspace.urlForApplication(id);
        if (!url)
            continue;
        const std::optional<ApplicationInfo> info = workspace.applicationInfo(*url);
        // With no info or an empty localized name, the file name of the URL stands in: a path
        // ending in "Foo.app" gives "Foo".
        QString name = info && !info->localizedName.isEmpty() ? info->localizedName : url->fileName();
        name.remove(QStringLiteral(".app"));
        apps.append(App{id, name});
    }
    return apps;
}

AutomationStatus AutomationPermissionsView::statusForCode(int code) {
    switch (code) {
    case 0:
        return AutomationStatus::allowed;
    case -1743:
        return AutomationStatus::denied;
    case -1744:
        return AutomationStatus::notAsked;
    case -600:
        return AutomationStatus::appNotRunning;
    default:
        return AutomationStatus::unknown;
    }
}

AutomationStatus AutomationPermissionsView::permissionStatus(const PlatformWorkspace& workspace, const QString& bundleID) {
    const QList<RunningApplication> running = workspace.runningApplications();
    const bool runs = std::any_of(running.begin(), running.end(),
                                  [&](const RunningApplication& app) { return app.bundleIdentifier == bundleID; });
    // Only two codes are produced here: a running target gives 0 and so allowed, another gives
    // -600 and so appNotRunning.
    return statusForCode(runs ? 0 : -600);
}

// The workspace is not owned and must outlive the view; it may be null, and a refresh then sets
// the rows to unknown. The first build finds the status map empty, so the rows show the dash until
// the view is shown.
AutomationPermissionsView::AutomationPermissionsView(QList<App> apps, PlatformWorkspace* workspace, QWidget* parent)
    : QWidget(parent), m_apps(std::move(apps)), m_workspace(workspace) {
    setObjectName(QStringLiteral("automationPermissions"));
    m_rows = new QFormLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void AutomationPermissionsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshStatuses();
}

void AutomationPermissionsView::refreshStatuses() {
    for (const App& app : m_apps)
        m_statuses.insert(app.bundleID, m_workspace ? permissionStatus(*m_workspace, app.bundleID) : AutomationStatus::unknown);
    rebuild();
}

void AutomationPermissionsView::rebuild() {
    // removeRow also deletes the label and the cell of the row, so pointers to row widgets do not
    // survive a refresh.
    while (m_rows->rowCount() > 0)
        m_rows->removeRow(0);
    for (const App& app : m_apps) {
        auto* cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("permissionRow"));
        cell->setProperty("bundleID", app.bundleID);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        const AutomationStatus s = status(app.bundleID);
        auto* text = new QLabel(cell);
        text->setObjectName(QStringLiteral("permissionStatus"));
        // Stored as the enumerator's number (allowed is 0, appNotRunning is 3), so reordering the
        // enum changes what readers of the property see.
        text->setProperty("status", int(s));
        switch (s) {
        case AutomationStatus::allowed: {
            auto* mark = new QLabel(cell);
            mark->setPixmap(SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), 14, AppStyle::green(),
                                                devicePixelRatioF()));
            row->addWidget(mark);
            text->setText(localized("Allowed"));
            AppStyle::setTextColor(text, AppStyle::green());
            break;
        }
        case AutomationStatus::appNotRunning:
            text->setText(localized("Asked when the app runs"));
            AppStyle::setTextColor(text, AppStyle::secondary(this));
            break;
        default:
            // Linux asks no one: there is nothing to open or ask for.
            text->setText(QStringLiteral("—"));
            AppStyle::setTextColor(text, AppStyle::secondary(this));
            break;
        }
        row->addWidget(text);
        row->addStretch(1);
        auto* label = new QLabel(app.name, this);
        // A label left to detect its format could take a name containing markup for rich text.
        label->setTextFormat(Qt::PlainText);
        m_rows->addRow(label, cell);
    }
}

} // namespace zenspan
