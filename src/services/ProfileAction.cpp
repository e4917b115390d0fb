/*
 * Translates a stored launch profile into the ordered list of things to open for one application.
 * The kind of application decides which fields count; the others are ignored. Empty texts are
 * treated like absent ones, so a profile with nothing usable gives an empty list.
 */
#include "services/ProfileAction.h"

#include <QDir>

namespace zenspan {

namespace {

bool isSet(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// A file URL for a stored path, only when the path is absolute. A relative path would be read
// against our own working folder and could begin with "-"; it opens nothing.
std::optional<QUrl> fileURL(const QString& path, bool isDirectory) {
    // Qt also counts resource paths such as ":/x" as absolute, so the leading slash is tested
    // separately.
    if (!QDir::isAbsolutePath(path) || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // cleanPath drops a trailing slash, so a directory gets it back: "/a/../b/" becomes "/b/". The
    // root already ends in one.
    QString local = QDir::cleanPath(path);
    if (isDirectory && !local.endsWith(QLatin1Char('/')))
        local += QLatin1Char('/');
    return QUrl::fromLocalFile(local);
}

} // namespace

QList<ProfileAction> ProfileAction::actions(const QString& bundleID, const LaunchProfileContent& content,
                                            bool folderAsProject) {
    QList<ProfileAction> out;
    switch (LaunchProfileContent::kind(bundleID)) {
    case LaunchProfileKind::browser: {
        QStringList urls;
        for (const QString& url : content.urls) {
            if (!url.isEmpty())
                urls.append(url);
        }
        if (!urls.isEmpty())
            out.append(state(WindowState(BrowserWindowState{urls, 0, false})));
        break;
    }
    case LaunchProfileKind::terminal: {
        if (!isSet(content.folder) && !isSet(content.command))
            break;
        const QString folder = isSet(content.folder) ? *content.folder : QDir::homePath();
        std::optional<QString> command;
        if (isSet(content.command))
            command = content.command;
        out.append(state(WindowState(TerminalWindowState{QStringList{folder}, command})));
        break;
    }
    case LaunchProfileKind::other:
        if (isSet(content.folder)) {
            if (folderAsProject) {
                // The project state carries the folder as stored; the absolute-path rule of
                // fileURL applies to open actions only.
                out.append(state(WindowState(ProjectWindowState{*content.folder})));
            } else if (auto url = fileURL(*content.folder, true)) {
                out.append(open(*url));
            }
        }
        // Independent of the folder: a folder that gave no action does not keep the file from
        // being opened.
        if (isSet(content.file)) {
            if (auto url = fileURL(*content.file, false))
                out.append(open(*url));
        }
        break;
    }
    return out;
}

} // namespace zenspan
