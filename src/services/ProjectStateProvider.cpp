/*
 * Finds the project or vault folder that each window of an editor shows, and opens such a folder
 * again later. On capture the application's identifier selects one of three sources: Obsidian's
 * vault list, the VS Code style workspace storage or the JetBrains recent projects. The source is
 * read off the GUI thread and then matched against the window titles. On reopen the stored path
 * becomes a URL for the launch service. The static readers take all they need as arguments, so the
 * work sent off the thread holds copies and not the provider.
 */
#include "services/ProjectStateProvider.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/KnownApplications.h"
#include "services/ObsidianVaults.h"
#include "support/OffThread.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace zenspan {

namespace {

const QString obsidianID = QStringLiteral("md.obsidian");

// A file that cannot be opened looks the same as an empty one, and callers treat both as nothing
// found. At most `limit` bytes are read, 16777216 by default; a longer file is cut there.
QString readText(const QString& path, qint64 limit = 16 << 20) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(limit));
}

std::optional<QUrl> folderURL(const QString& path) {
    if (!path.startsWith(u'/'))
        return std::nullopt;
    QString local = QDir::cleanPath(path);
    if (!local.endsWith(u'/'))
        local += u'/';
    return QUrl::fromLocalFile(local);
}

} // namespace

ProjectStateProvider::ProjectStateProvider(std::shared_ptr<LaunchService> launch, QString supportDirectory, QString home,
                                           Clock& clock, AppVersion appVersion, FolderSearch search)
    : m_launch(std::move(launch)), m_supportDirectory(std::move(supportDirectory)), m_home(std::move(home)),
      m_clock(&clock), m_appVersion(appVersion ? std::move(appVersion) : AppVersion(&ProjectStateProvider::installedVersion)),
      m_search(std::move(search)) {
    if (!m_search) {
        // The default search captures a copy of the home path and not `this`, because capture
        // copies the function into work that runs on another thread.
        const QString h = m_home;
        m_search = [h](const QString& name) { return findFolder(name, h); };
    }
}

// The identifier is mapped through KnownApplications::original here just as in capture and reopen,
// so the three agree on which application is meant.
bool ProjectStateProvider::handles(const QString& bundleID) const {
    const QString id = KnownApplications::original(bundleID);
    return JetBrainsProjects::configPrefix(id) || VSCodeProjects::supportFolder(id) || id == obsidianID;
}

// The keys of the result are positions in `windows`; a window whose project is not found has no
// key. Identifiers that belong to neither Obsidian nor the VS Code family take the JetBrains path
// at the end.
QCoro::Task<QHash<int, WindowState>> ProjectStateProvider::capture(QString bundleID, QList<LiveWindow> windows) {
    QHash<int, WindowState> states;
    const QString id = KnownApplications::original(bundleID);
    if (id == obsidianID) {
        // Another program's file: read and parsed off the GUI thread.
        const QString support = m_supportDirectory;
        const QString home = m_home;
        auto read = [support, home] {
            QString text = readText(support + QStringLiteral("/obsidian/obsidian.json"));
            // The second location is tried only when the first file gave no text. A first file
            // that has text but does not parse ends with no vaults.
            if (text.isEmpty())
                text = readText(home + QStringLiteral("/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json"));
            return ObsidianVaults::load(text);
        };
        const std::optional<QList<ObsidianVaults::Vault>> found =
            co_await runOffThread<QList<ObsidianVaults::Vault>>(std::move(read), *m_clock, searchTimeout);
        // A read that brings no result counts as an empty list, so the windows get no state and
        // the capture does not fail.
        const QList<ObsidianVaults::Vault> vaults = found.value_or(QList<ObsidianVaults::Vault>());
        for (int i = 0; i < windows.size(); ++i)
            if (const auto path = ObsidianVaults::vault(windows.at(i).title, vaults))
                states.insert(i, WindowState(ProjectWindowState{*path}));
        co_return states;
    }
    if (VSCodeProjects::supportFolder(id)) {
        // One small file per folder the editor ever opened: read off the GUI thread.
        const QString support = m_supportDirectory;
        auto read = [support, id] { return ProjectStateProvider::vsCodeProjects(support, id); };
        const std::optional<QList<VSCodeProjects::Entry>> found =
            co_await runOffThread<QList<VSCodeProjects::Entry>>(std::move(read), *m_clock, searchTimeout);
        const QList<VSCodeProjects::Entry> entries = found.value_or(QList<VSCodeProjects::Entry>());
        for (int i = 0; i < windows.size(); ++i)
            if (const auto path = VSCodeProjects::match(windows.at(i).title, entries))
                states.insert(i, WindowState(ProjectWindowState{*path}));
        co_return states;
    }
    // The recent-projects file can be large: read and parsed off the GUI thread. The version
    // comes from the desktop entries, which live on this thread.
    const std::optional<QString> version = m_appVersion ? m_appVersion(id) : std::nullopt;
    const QString support = m_supportDirectory;
    const QString home = m_home;
    auto read = [support, home, id, version] { return jetBrainsProjects(support, home, id, version); };
    const std::optional<QList<JetBrainsProjects::Entry>> recent =
        co_await runOffThread<QList<JetBrainsProjects::Entry>>(std::move(read), *m_clock, searchTimeout);
    const QList<JetBrainsProjects::Entry> entries = recent.value_or(QList<JetBrainsProjects::Entry>());
    Clock& clock = *m_clock;
    const FolderSearch search = m_search;
    for (int i = 0; i < windows.size(); ++i) {
        const LiveWindow& window = windows.at(i);
        // The recent projects are matched first, with the window's title and document; only a
        // window left without a path costs a folder search.
        std::optional<QString> path = JetBrainsProjects::project(window.title, window.document, entries, home);
        if (!path) {
            // The folder tests and the search touch the disk: off the GUI thread, bounded.
            const QString title = window.title;
            // A search that finds nothing returns an empty string, which keeps the outer optional
            // free to say that the work gave no result at all. Both leave the window without a
            // state.
            auto work = [title, entries, search] {
                return JetBrainsProjects::folder(title, entries, &ProjectStateProvider::isJetBrainsProject, search)
                    .value_or(QString());
            };
            // The windows are searched one after another and the limit applies to each search, so
            // three unresolved windows can take up to three times searchTimeout.
            const std::optional<QString> found = co_await runOffThread<QString>(std::move(work), clock, searchTimeout);
            if (found && !found->isEmpty())
                path = *found;
        }
        if (path)
            states.insert(i, WindowState(ProjectWindowState{*path}));
    }
    co_return states;
}

QCoro::Task<> ProjectStateProvider::reopen(WindowState state, QString bundleID) {
    // A state of another kind is ignored without an error.
    const ProjectWindowState* project = state.project();
    if (!project)
        co_return;
    const QString path = project->path;
    // This copy keeps the launch service alive across the awaits, even if the provider is
    // destroyed meanwhile.
    const std::shared_ptr<LaunchService> launch = m_launch;
    if (KnownApplications::original(bundleID) == obsidianID) {
        // An empty path gives no address and falls through to folderURL, which refuses it too, so
        // the call ends in the launch failure below.
        if (const auto url = ObsidianVaults::openURL(path)) {
            const QList<QUrl> items{*url};
            co_await launch->open(items, bundleID);
            co_return;
        }
    }
    const auto url = folderURL(path);
    if (!url)
        throw LaunchError::launchFailed(bundleID);
    const QList<QUrl> items{*url};
    co_await launch->open(items, bundleID);
}

QList<JetBrainsProjects::Entry> ProjectStateProvider::jetBrainsProjects(const QString& bundleID) const {
    const QString id = KnownApplications::original(bundleID);
    return jetBrainsProjects(m_supportDirectory, m_home, id, m_appVersion ? m_appVersion(bundleID) : std::nullopt);
}

// Runs off the GUI thread during capture, so it must stay free of provider state; the version is
// looked up beforehand and passed in.
QList<JetBrainsProjects::Entry> ProjectStateProvider::jetBrainsProjects(const QString& supportDirectory,
                                                                        const QString& home, const QString& id,
                                                                        const std::optional<QString>& version) {
    const auto prefix = JetBrainsProjects::configPrefix(id);
    if (!prefix)
        return {};
    // A prefix "A/B" is split into the parent folder "A" below the support directory and the name
    // prefix "B". This relies on the prefix holding a slash: without one, left(-1) would return
    // the whole prefix as the parent.
    const qsizetype slash = prefix->lastIndexOf(u'/');
    const QString parent = supportDirectory + u'/' + prefix->left(slash);
    const QString folderPrefix = prefix->mid(slash + 1);
    const QStringList names = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Several folders can share the prefix, so the version and the names present decide which one
    // is read.
    const auto folder = JetBrainsProjects::configFolder(folderPrefix, version, names);
    if (!folder)
        return {};
    const QString text = readText(parent + u'/' + *folder + QStringLiteral("/options/recentProjects.xml"));
    if (text.isEmpty())
        return {};
    return JetBrainsProjects::entries(text, home);
}

QList<VSCodeProjects::Entry> ProjectStateProvider::vsCodeProjects(const QString& bundleID) const {
    return vsCodeProjects(m_supportDirectory, bundleID);
}

QList<VSCodeProjects::Entry> ProjectStateProvider::vsCodeProjects(const QString& supportDirectory,
                                                                  const QString& bundleID) {
    const auto folder = VSCodeProjects::supportFolder(KnownApplications::original(bundleID));
    if (!folder)
        return {};
    QList<VSCodeProjects::Entry> entries;
    const QDir storage(supportDirectory + u'/' + *folder + QStringLiteral("/User/workspaceStorage"));
    // Unsorted leaves the entries in no particular order, so nothing may depend on their position
    // in the list. A plain file among the items does no harm: no workspace.json can be read below
    // it and it is skipped.
    const QFileInfoList items = storage.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo& item : items) {
        const QString text = readText(item.filePath() + QStringLiteral("/workspace.json"), 1 << 20);
        if (text.isEmpty())
            continue;
        const auto path = VSCodeProjects::workspacePath(text);
        if (!path)
            continue;
        // The time is that of the storage folder itself and not of the workspace.json inside it.
        entries.append(VSCodeProjects::Entry{*path, item.lastModified()});
    }
    return entries;
}

// Only a directory named ".idea" counts, not a file of that name.
bool ProjectStateProvider::isJetBrainsProject(const QString& path) {
    return QFileInfo(path + QStringLiteral("/.idea")).isDir();
}

// Asks plocate first and walks the disk only when that yields nothing. It blocks while it waits,
// so it belongs off the GUI thread, where capture runs it. The result can hold several folders of
// the same name.
QStringList ProjectStateProvider::findFolder(const QString& name, const QString& home,
                                             std::chrono::milliseconds budget) {
    QStringList found;
    // The name is compared with single folder names, so one that contains a slash could never
    // match.
    if (name.isEmpty() || name.contains(u'/') || home.isEmpty())
        return found;
    // Started before plocate runs, so the time spent there is taken from the walk's share of the
    // budget.
    QElapsedTimer timer;
    timer.start();
    const QString plocate = QStandardPaths::findExecutable(QStringLiteral("plocate"));
    if (!plocate.isEmpty()) {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // "--" ends the options: the name is a literal argument, compared again below.
        process.start(plocate, {QStringLiteral("-b"), QStringLiteral("--"), name});
        // Starting and finishing may each take the full budget, as the two waits do not share it.
        if (process.waitForStarted(int(budget.count())) && process.waitForFinished(int(budget.count()))) {
            if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
                for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
                    const QString path = QString::fromUtf8(line);
                    // plocate -b also matches parts of a name, so "app" would return
                    // "/home/u/myapp"; the exact comparison drops it. The slash after home keeps
                    // "/home/u2" out when home is "/home/u". The directory test removes files, and
                    // folders that are still in the database but already deleted.
                    if (path.startsWith(home + u'/') && QFileInfo(path).fileName() == name && QFileInfo(path).isDir())
                        found.append(path);
                }
            }
            // Without a database, or with one older than the folder, the walk below still finds it.
            if (!found.isEmpty())
                return found;
        } else {
            // The child is killed and given up to a second to exit, so that the local QProcess is
            // not destroyed while it runs. After a timed-out wait the budget is used up and the
            // walk below does not begin.
            process.kill();
            process.waitForFinished(1000);
        }
    }
    // A bounded walk: five levels below home, hidden folders left out.
    QList<std::pair<QString, int>> queue{{home, 0}};
    // Folders are taken from the front, so matches nearer to home come first. The time is checked
    // between folders only, and when it runs out the matches so far are returned.
    while (!queue.isEmpty() && timer.elapsed() < budget.count()) {
        const auto [dir, depth] = queue.takeFirst();
        // Leaving out symbolic links keeps the walk from going round in circles.
        const QFileInfoList children = QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& child : children) {
            if (child.fileName() == name)
                found.append(child.filePath());
            // Home has depth 0 and the deepest folders listed have depth 4, so "a/b/c/d/e" below
            // home is still found but nothing inside "e" is. A matching folder is searched as
            // well.
            if (depth + 1 < 5)
                queue.append({child.filePath(), depth + 1});
        }
    }
    return found;
}

// Follows the application's desktop entry to its launcher and reads the version from a
// product-info.json near it. Each step that finds nothing ends with none.
std::optional<QString> ProjectStateProvider::installedVersion(const QString& bundleID) {
    const auto entry = DesktopEntries::shared().findApplication(bundleID);
    if (!entry)
        return std::nullopt;
    const auto tokens = DesktopExecExpander::tokenize(entry->exec);
    if (!tokens || tokens->isEmpty())
        return std::nullopt;
    QString program = tokens->first().text;
    // A bare program name is looked up on the PATH; one with a slash is used as it stands.
    if (!program.contains(u'/'))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return std::nullopt;
    // Links are resolved so that the search starts in the real installation: a link
    // "/usr/local/bin/x" to "/opt/x/bin/x" leads to "/opt/x/bin". The result is empty when the
    // file does not exist.
    const QString launcher = QFileInfo(program).canonicalFilePath();
    if (launcher.isEmpty())
        return std::nullopt;
    const QDir bin = QFileInfo(launcher).absoluteDir();
    // The folder above the launcher's comes first, then the launcher's own: for "/opt/x/bin/x"
    // that is "/opt/x/product-info.json" before "/opt/x/bin/product-info.json".
    for (const QString& candidate : {bin.filePath(QStringLiteral("../product-info.json")),
                                     bin.filePath(QStringLiteral("product-info.json"))}) {
        // A missing or malformed file gives an empty object without a "version", so the loop moves
        // on to the next candidate.
        const QJsonDocument document = QJsonDocument::fromJson(readText(candidate, 1 << 20).toUtf8());
        const QJsonValue version = document.object().value(QLatin1String("version"));
        if (version.isString() && !version.toString().isEmpty())
            return version.toString();
    }
    return std::nullopt;
}

} // namespace zenspan
