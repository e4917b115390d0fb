#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

// The one table that ties the application ids the workspace rules are written for (the
// identifiers, in reverse-domain form, of the file manager, the system tools, the terminals and the browsers) to
// their counterparts on Linux desktops (desktop-entry ids without ".desktop"). Every test of
// "is this the file manager / a system tool / a terminal / a browser" asks this table.
//
// The original ids stay members of their own role, so saved data that names them keeps its
// meaning; they never occur as running applications here.
namespace KnownApplications {

// Original id -> its Linux counterparts, for every id of the four roles and the editors.
const QHash<QString, QStringList>& table();
// The Linux counterparts of one original id (empty when it has none or is not in the table).
QStringList counterparts(const QString& originalID);
// The original id `id` stands for: `id` itself when it is one, else the first original (in
// text order) that lists it; `id` unchanged when none does. The editors whose own project files
// are read (JetBrains IDEs, the VS Code family, Obsidian) have rows too.
QString original(const QString& id);
// `id` is the original id itself or one of its counterparts.
bool standsFor(const QString& originalID, const QString& id);

// The file manager: "com.apple.finder", the common file managers, and the desktop's default
// handler of "inode/directory" (from the user's and the system's mimeapps.list).
bool isFileManager(const QString& id);
// The system tools that Auto Save never adds to a workspace (settings, system monitor,
// software centre, disk and archive tools...), the file manager among them.
bool isSystemTool(const QString& id);
// The terminals: Terminal, iTerm2 and the common Linux terminal emulators.
bool isTerminal(const QString& id);
// The browsers of the Chromium family (tested first) and of the Safari family with their Linux
// counterparts; none when `id` is not a browser.
enum class BrowserFamily { chromium, safari };
std::optional<BrowserFamily> browserFamily(const QString& id);

// The 17 system tools, the file manager, the terminals and the browsers by their original ids.
const QStringList& systemToolIDs();
const QStringList& terminalIDs();
const QStringList& chromiumIDs();
const QStringList& safariIDs();
inline const QString finderID = QStringLiteral("com.apple.finder");

// The desktop-entry id (without ".desktop") of the default application for `mimeType`, read
// from the mimeapps.list files in XDG order: $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS,
// $XDG_DATA_HOME/applications, $XDG_DATA_DIRS/*/applications. None when no file names one.
std::optional<QString> defaultApplication(const QString& mimeType);

} // namespace KnownApplications

} // namespace zenspan
