/*
 * Plays a desktop from a list of running applications and a table of installed ones. An opening
 * request is recorded first and then goes through start(), which looks the URL up in the table and
 * ends in a failure, a running instance or a new launch. The simulate methods update the list
 * before they emit their signal, so a listener that asks back sees the new state. activate(),
 * hide() and unhide() emit nothing; a test that needs the notification sends it with the matching
 * simulate method.
 */
#include "fakes/FakePlatformWorkspace.h"

namespace zenspan {

FakePlatformWorkspace::FakePlatformWorkspace(QObject* parent) : PlatformWorkspace(parent) {}

void FakePlatformWorkspace::addRunning(const RunningApplication& application) {
    // Replacing in place keeps one entry per process id, which matters because indexOf() stops at
    // the first match.
    const int i = indexOf(application.processIdentifier);
    if (i >= 0)
        m_running[i] = application;
    else
        m_running.append(application);
}

RunningApplication FakePlatformWorkspace::addRunning(qint32 pid, const QString& bundleIdentifier,
                                                      const QString& name, bool hidden) {
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = bundleIdentifier;
    app.localizedName = name;
    app.isHidden = hidden;
    // The URL is filled only if the identifier is installed by now, so install() has to come
    // before this call.
    if (auto url = urlForApplication(bundleIdentifier))
        app.bundleURL = *url;
    addRunning(app);
    return app;
}

void FakePlatformWorkspace::removeRunning(qint32 pid) {
    const int i = indexOf(pid);
    if (i >= 0)
        m_running.removeAt(i);
}

QUrl FakePlatformWorkspace::install(const QString& bundleIdentifier, const QString& name) {
    ApplicationInfo info;
    info.bundleIdentifier = bundleIdentifier;
    info.localizedName = name;
    // "org.a.App" gives /usr/share/applications/org.a.App.desktop. No file is made; the URL serves
    // as the key that start() later looks up.
    info.bundleURL = QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/%1.desktop").arg(bundleIdentifier));
    info.acceptsFiles = true;
    m_installed.insert(bundleIdentifier, info);
    return info.bundleURL;
}

void FakePlatformWorkspace::uninstall(const QString& bundleIdentifier) { m_installed.remove(bundleIdentifier); }

void FakePlatformWorkspace::failOpening(const QString& bundleIdentifier, const QString& errorText) {
    m_failures.insert(bundleIdentifier, errorText);
}

void FakePlatformWorkspace::setLaunchedName(const QString& bundleIdentifier, const QString& name) {
    m_launchedNames.insert(bundleIdentifier, name);
}

void FakePlatformWorkspace::simulateLaunch(const RunningApplication& application) {
    addRunning(application);
    emit didLaunchApplication(application);
}

void FakePlatformWorkspace::simulateTerminate(qint32 pid) {
    const int i = indexOf(pid);
    if (i < 0)
        return;
    // Taken out before the signal, so listeners no longer find the process in the list; the
    // emitted copy alone carries isTerminated.
    RunningApplication app = m_running.takeAt(i);
    app.isTerminated = true;
    emit didTerminateApplication(app);
}

void FakePlatformWorkspace::simulateHide(qint32 pid) {
    const int i = indexOf(pid);
    if (i < 0)
        return;
    m_running[i].isHidden = true;
    emit didHideApplication(m_running[i]);
}

void FakePlatformWorkspace::simulateUnhide(qint32 pid) {
    const int i = indexOf(pid);
    if (i < 0)
        return;
    m_running[i].isHidden = false;
    emit didUnhideApplication(m_running[i]);
}

void FakePlatformWorkspace::simulateActivate(qint32 pid) {
    const int i = indexOf(pid);
    if (i < 0)
        return;
    // Rewrites every entry, so the previously active application loses its flag in the same pass.
    for (auto& app : m_running)
        app.isActive = app.processIdentifier == pid;
    m_frontPid = pid;
    emit didActivateApplication(m_running[i]);
}

QList<RunningApplication> FakePlatformWorkspace::runningApplications() const { return m_running; }

std::optional<RunningApplication> FakePlatformWorkspace::runningApplication(qint32 processIdentifier) const {
    const int i = indexOf(processIdentifier);
    if (i < 0)
        return std::nullopt;
    return m_running[i];
}

std::optional<RunningApplication> FakePlatformWorkspace::frontmostApplication() const {
    if (!m_frontPid)
        return std::nullopt;
    // A front process id with no running entry, such as one removed since, gives nothing rather
    // than a stale application.
    return runningApplication(*m_frontPid);
}

bool FakePlatformWorkspace::activate(qint32 processIdentifier) {
    if (indexOf(processIdentifier) < 0)
        return false;
    // Only process ids found in the list are recorded, and neither the front process nor isActive
    // changes.
    m_activated.append(processIdentifier);
    return true;
}

bool FakePlatformWorkspace::hide(qint32 processIdentifier) {
    // Recorded before the lookup, so a request for an unknown process still shows in hidden()
    // although the answer is false.
    m_hiddenCalls.append(processIdentifier);
    const int i = indexOf(processIdentifier);
    if (i < 0)
        return false;
    // An ignored request still answers true, so the caller can tell only from isHidden that
    // nothing happened.
    if (!m_ignoresHide.contains(processIdentifier))
        m_running[i].isHidden = true;
    return true;
}

bool FakePlatformWorkspace::unhide(qint32 processIdentifier) {
    m_unhiddenCalls.append(processIdentifier);
    const int i = indexOf(processIdentifier);
    if (i < 0)
        return false;
    m_running[i].isHidden = false;
    return true;
}

std::optional<QUrl> FakePlatformWorkspace::urlForApplication(const QString& bundleIdentifier) const {
    auto it = m_installed.constFind(bundleIdentifier);
    if (it == m_installed.constEnd())
        return std::nullopt;
    return it->bundleURL;
}

std::optional<ApplicationInfo> FakePlatformWorkspace::applicationInfo(const QUrl& applicationURL) const {
    // The table is keyed by identifier, so finding an entry by URL means walking through it.
    for (const auto& info : m_installed)
        if (info.bundleURL == applicationURL)
            return info;
    return std::nullopt;
}

QIcon FakePlatformWorkspace::iconForApplication(const QUrl&) const { return {}; }
QIcon FakePlatformWorkspace::genericApplicationIcon() const { return {}; }

OpenResult FakePlatformWorkspace::start(const QUrl& applicationURL) {
    OpenResult result;
    const auto info = applicationInfo(applicationURL);
    if (!info) {
        result.errorText = QStringLiteral("no such application");
        return result;
    }
    // Checked ahead of the running list, so a set failure also applies to an application that is
    // already running.
    if (auto failure = m_failures.constFind(info->bundleIdentifier); failure != m_failures.constEnd()) {
        result.errorText = *failure;
        return result;
    }
    // A single-instance application that already runs is handed the request.
    for (const auto& app : std::as_const(m_running)) {
        // The running entry is returned with its existing process id, and didLaunchApplication is
        // not emitted.
        if (app.bundleIdentifier == info->bundleIdentifier) {
            result.succeeded = true;
            result.application = app;
            return result;
        }
    }
    RunningApplication app;
    // The first launch gets 5000 and the next 5001; failed or reused openings use up no id, so
    // nextProcessIdentifier() can predict the next launch.
    app.processIdentifier = m_nextPid++;
    app.bundleIdentifier = info->bundleIdentifier;
    app.localizedName = m_launchedNames.value(info->bundleIdentifier, info->localizedName);
    app.bundleURL = applicationURL;
    // The application is in the running list and announced before the caller receives the result.
    simulateLaunch(app);
    result.succeeded = true;
    result.application = app;
    return result;
}

QCoro::Task<OpenResult> FakePlatformWorkspace::openApplication(QUrl applicationURL, OpenConfiguration configuration) {
    // Recorded before start() decides, so failed openings are listed too.
    m_openRequests.append({{}, applicationURL, configuration, false});
    co_return start(applicationURL);
}

QCoro::Task<OpenResult> FakePlatformWorkspace::openURLs(QList<QUrl> urls, QUrl applicationURL,
                                                        OpenConfiguration configuration) {
    m_openRequests.append({urls, applicationURL, configuration, true});
    co_return start(applicationURL);
}

bool FakePlatformWorkspace::openURL(const QUrl& url) {
    m_openedURLs.append(url);
    return m_openURLResult;
}

int FakePlatformWorkspace::indexOf(qint32 pid) const {
    for (int i = 0; i < m_running.size(); ++i)
        if (m_running[i].processIdentifier == pid)
            return i;
    return -1;
}

} // namespace zenspan
