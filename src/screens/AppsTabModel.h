#pragma once

#include "model/SavedContentCounts.h"
#include "model/WindowLayout.h"
#include "screens/LaunchProfileUse.h"
#include "screens/WindowContentText.h"
#include "services/LaunchProfileContent.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zenspan {

// Which content switch an application's row offers.
enum class AppContentToggle { tabs, folders, documents };

// What the Apps tab shows for a workspace, decided from plain values: one row per launch
// profile with its content summary, status, switches and editors, and the layout-only hint.
namespace AppsTabModel {

// One launch profile as a value.
struct Profile {
    QString bundleID;
    QString appName;
    qint64 order = 0;
    LaunchProfileContent content;
};

// What the platform tells about an application.
struct Probes {
    std::function<bool(const QString& bundleID)> isInstalled;
    // Whether the application plays sound of its own kind (a browser, a media or game app, one
    // running with a sound stream). The workspace's own volumes are added by the model.
    std::function<bool(const QString& bundleID)> isAudioCapable;
    // Whether the application opens documents; none when it is not found.
    std::function<std::optional<bool>(const QString& bundleID)> opensDocuments;
};

struct Input {
    QList<Profile> profiles;            // in the workspace's collection order
    QList<WindowLayout> layouts;        // every saved window, in the collection order
    QList<WindowLayout> layoutsByOrder; // every saved window, sorted by order (stable)
    QSet<QString> running;              // bundle identifiers of the running applications
    QStringList contentOff;
    QMap<QString, double> appVolumes;
    bool isActive = false;
    // Applications reopen their windows by themselves after a quit (the default on Linux).
    bool quitKeepsWindows = true;
};

struct Row {
    int profile = 0;   // index into Input::profiles
    QString bundleID;
    QString appName;
    QString contentLabel;
    QString status;
    std::optional<AppContentToggle> toggle;
    bool showsVolume = false;
    bool showsProfile = false;
    QList<WindowContentItem> items;
    bool isActive = false;
    LaunchProfileUse use = LaunchProfileUse::opened;

    bool hasDetails() const { return toggle.has_value() || showsVolume || showsProfile; }
};

struct State {
    QList<Row> rows;                // by profile order (stable)
    QStringList layoutOnlyApps;     // in the collection order
    bool showsHint = false;
};

State build(const Input& input, const Probes& probes);

// "Launched only" without saved windows; else its parts joined by " · ", e.g.
// "3 tabs · 1 window layout only" or "2 windows · layout only".
QString contentSummary(const SavedContentCounts& counts);
// "Running", "Not running" or "Not installed".
QString statusText(bool running, bool installed);
// The application's saved windows that have an editable text, with their positions in
// `layoutsByOrder`.
QList<WindowContentItem> contentItems(const QString& bundleID, const QList<WindowLayout>& layoutsByOrder);
// The content switch an application offers.
std::optional<AppContentToggle> toggle(const QString& bundleID, const SavedContentCounts& counts,
                                       const QStringList& contentOff);

} // namespace AppsTabModel

} // namespace zenspan
