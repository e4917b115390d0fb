/*
 * Captures which folder each file-manager window shows, and opens such a folder again later.
 * Capture takes one of two routes, a script for the scripted identifier or the session bus service
 * for the others, and both end in the same frame-and-title pairing. The result maps an index in
 * the caller's window list to a state. A failed script or an unanswered service gives an empty
 * map, while a failed reopen throws. Shared pointers are copied out of the members before a wait,
 * so what they point to survives even if the provider is destroyed while a coroutine is suspended.
 */
#include "services/FinderStateProvider.h"

#include "platform/linux/KnownApplications.h"
#include "services/FrameAssignment.h"
#include "services/TerminalScripts.h"

#include <QDir>

namespace zenspan {

namespace {

// A folder's file URL, only for an absolute path.
std::optional<QUrl> folderURL(const QString& path) {
    if (!path.startsWith(u'/'))
        return std::nullopt;
    // With "/home/u//docs/../work/", cleaning gives "/home/u/work" and the slash is put back
    // below. The root stays "/" after cleaning, which is why the slash is added only when absent.
    QString local = QDir::cleanPath(path);
    if (!local.endsWith(u'/'))
        local += u'/';
    return QUrl::fromLocalFile(local);
}

QHash<int, WindowState> statesOf(const QList<FinderScripts::ScriptWindow>& scriptWindows,
                                 const QList<LiveWindow>& windows) {
    QHash<int, WindowState> states;
    QList<QRectF> frames;
    QList<std::optional<QString>> titles;
    for (const auto& window : scriptWindows) {
        frames.append(window.frame);
        titles.append(window.name);
    }
    // A pairing is possible only when the frames differ by at most 4 on each measure. A differing
    // title makes a pair a last choice but does not rule it out.
    const QHash<int, int> pairs = FrameAssignment::assign(frames, titles, windows);
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= scriptWindows.size() || it.value() < 0 || it.value() >= windows.size())
            continue;
        // The pairing runs from script index to live index and is turned round here: a pair 0 -> 2
        // stores the path of script window 0 under key 2.
        states.insert(it.value(), WindowState(ProjectWindowState{scriptWindows.at(it.key()).path}));
    }
    return states;
}

} // namespace

FinderStateProvider::FinderStateProvider(std::shared_ptr<ScriptRunner> runner, std::shared_ptr<LaunchService> launch,
                                         std::shared_ptr<FileManagerWindows> fileManager, WindowObjectPath objectPath)
    : m_runner(std::move(runner)), m_launch(std::move(launch)), m_fileManager(std::move(fileManager)),
      m_objectPath(std::move(objectPath)) {}

bool FinderStateProvider::isScripted(const QString& bundleID) {
    return bundleID == KnownApplications::finderID;
}

bool FinderStateProvider::handles(const QString& bundleID) const {
    return KnownApplications::isFileManager(bundleID);
}

QCoro::Task<QHash<int, WindowState>> FinderStateProvider::capture(QString bundleID, QList<LiveWindow> windows) {
    QHash<int, WindowState> states;
    if (isScripted(bundleID)) {
        const std::shared_ptr<ScriptRunner> runner = m_runner;
        QString output;
        // Any exception from the script ends the capture with no states, so the caller doesn't see
        // the failure.
        try {
            output = co_await runner->run(FinderScripts::windowsScript());
        } catch (...) {
            co_return states;
        }
        const auto scriptWindows = FinderScripts::decodeWindows(output);
        if (scriptWindows)
            states = statesOf(*scriptWindows, windows);
        co_return states;
    }

    const std::shared_ptr<FileManagerWindows> fileManager = m_fileManager;
    if (!fileManager || !m_objectPath)
        co_return states;
    // The object paths are read before the wait, while the windows are as listed.
    QList<std::optional<QString>> paths;
    // An entry is appended even for a window without an object path, which keeps this list
    // parallel to the windows for the lookup by index below.
    for (const LiveWindow& window : windows)
        paths.append(m_objectPath(window));
    const std::optional<QHash<QString, QStringList>> open = co_await fileManager->openWindowsWithLocations();
    if (!open)
        co_return states;
    // Each window the service names becomes a record with the listed window's frame and
    // title, so the pairing runs as it does for scripted windows.
    QList<FinderScripts::ScriptWindow> records;
    for (int i = 0; i < windows.size(); ++i) {
        if (!paths.at(i))
            continue;
        const auto found = open->constFind(*paths.at(i));
        if (found == open->cend() || found->isEmpty())
            continue;
        // Where the service lists several locations for a window, only the first one becomes its
        // folder.
        const QUrl location(found->first());
        if (!location.isLocalFile())
            continue;
        if (const auto path = FinderScripts::normalizedPath(location.toLocalFile()))
            records.append(FinderScripts::ScriptWindow{windows.at(i).frame, windows.at(i).title, *path});
    }
    states = statesOf(records, windows);
    co_return states;
}

QCoro::Task<> FinderStateProvider::reopen(WindowState state, QString bundleID) {
    // A state of another kind holds no folder, so it is ignored without an error.
    const ProjectWindowState* project = state.project();
    if (!project)
        co_return;
    const auto url = folderURL(project->path);
    const std::shared_ptr<LaunchService> launch = m_launch;
    if (!url) {
        // A stored path that is not absolute names no folder of ours to open.
        throw LaunchError::launchFailed(bundleID);
    }
    if (!isScripted(bundleID)) {
        const std::shared_ptr<FileManagerWindows> fileManager = m_fileManager;
        if (fileManager) {
            // The bus name belongs to whichever file manager took it (Nautilus on a GNOME
            // session): the folder goes through it only when that is the saved application.
            const std::optional<qint64> owner = co_await fileManager->ownerProcess();
            bool ownerIsSaved = false;
            // Both the process id and the identifier must match. If process 4120 owns the bus name
            // but runs as another application, the folder goes to the launch service instead.
            if (owner) {
                for (const RunningApp& app : launch->runningApps())
                    ownerIsSaved = ownerIsSaved || (app.pid == *owner && app.bundleID == bundleID);
            }
            if (ownerIsSaved) {
                const QList<QUrl> folders{*url};
                // A false result is no failure yet: control falls through to the launch service
                // below.
                const bool shown = co_await fileManager->showFolders(folders);
                if (shown)
                    co_return;
            }
        }
    }
    const QList<QUrl> items{*url};
    co_await launch->open(items, bundleID);
}

} // namespace zenspan
