#include "platform/linux/LinuxPlatformWorkspace.h"

#include <QSet>

#include "platform/linux/DesktopLauncher.h"
#include "platform/x11/X11ApplicationIdentity.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <climits>

namespace zenspan {

namespace {

const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// A window the user sees as the application's own (taskbar-worthy), rather than a dock, the
// desktop or a notification.
bool isRegularWindow(const X11ClientWindow& w, const X11Atoms& a) {
    if (w.hasType(a._NET_WM_WINDOW_TYPE_DOCK) || w.hasType(a._NET_WM_WINDOW_TYPE_DESKTOP)
        || w.hasType(a._NET_WM_WINDOW_TYPE_NOTIFICATION) || w.hasType(a._NET_WM_WINDOW_TYPE_SPLASH))
        return false;
    return !w.hasState(a._NET_WM_STATE_SKIP_TASKBAR);
}

// Whether two listings make the same applications: the same windows in the same places and
// orders, the same active window, and per window the same identity hints, process, state and
// types (the titles and frames may differ).
bool sameApplications(const X11ClientSnapshot& a, const X11ClientSnapshot& b, const X11Atoms& atoms) {
    if (a.windows.size() != b.windows.size() || a.activeWindow != b.activeWindow || a.mappingOrder != b.mappingOrder)
        return false;
    for (size_t i = 0; i < a.windows.size(); ++i) {
        const X11ClientWindow& x = a.windows[i];
        const X11ClientWindow& y = b.windows[i];
        if (x.id != y.id || x.pid != y.pid || x.wmInstance != y.wmInstance || x.wmClass != y.wmClass
            || x.gtkApplicationId != y.gtkApplicationId || x.isIconic() != y.isIconic()
            || isRegularWindow(x, atoms) != isRegularWindow(y, atoms))
            return false;
    }
    return true;
}

} // namespace

LinuxPlatformWorkspace::LinuxPlatformWorkspace(X11Connection* connection, DesktopEntries& entries, QObject* parent)
    : PlatformWorkspace(parent), m_conn(connection), m_entries(entries) {
    if (m_conn) {
        m_subscription = m_conn->subscribe(XCB_WINDOW_NONE, XCB_PROPERTY_NOTIFY, [this](const xcb_generic_event_t* e) {
            const auto* pe = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            const X11Atoms& a = m_conn->atoms();
            if (pe->window == m_conn->root()) {
                if (pe->atom == a._NET_CLIENT_LIST || pe->atom == a._NET_ACTIVE_WINDOW)
                    scheduleRefresh();
                return;
            }
            if (pe->atom == a.WM_STATE || pe->atom == XCB_ATOM_WM_CLASS || pe->atom == a._GTK_APPLICATION_ID
                || pe->atom == a._NET_WM_PID || pe->atom == a._NET_WM_WINDOW_TYPE)
                scheduleRefresh();
        });
    }
    // What runs already is the starting point, not a launch.
    for (const App& app : current().apps) {
        m_notified.insert(app.key, toRunning(app));
        if (app.active)
            m_notifiedActive = app.key;
    }
    listenForSessionSignals(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

LinuxPlatformWorkspace::~LinuxPlatformWorkspace() {
    if (m_conn && m_subscription)
        m_conn->unsubscribe(m_subscription);
}

// --- running applications ----------------------------------------------------------------------

const LinuxPlatformWorkspace::State& LinuxPlatformWorkspace::current(bool verify) const {
    if (!m_conn || !m_conn->isValid()) {
        m_state = State();
        return m_state;
    }
    auto snapshot = m_conn->clients(verify);
    if (snapshot == m_state.snapshot)
        return m_state;
    const quint64 generation = ApplicationIdentityResolver::shared().entriesGeneration();
    // A listing made from ours in which only titles and frames may have changed needs no look.
    const bool onlyTitlesOrFrames = m_state.snapshot && snapshot->basedOn == m_state.snapshot->serial
                                    && !(snapshot->changed & ~X11Fields(X11Field::Title | X11Field::Geometry | X11Field::Frame));
    if (m_state.snapshot && m_state.entriesGeneration == generation
        && (onlyTitlesOrFrames || sameApplications(*m_state.snapshot, *snapshot, m_conn->atoms()))) {
        // Only what no application depends on changed (a title, a frame): the applications stay
        // as they are and point at the new listing's windows, in the same places.
        const X11ClientWindow* oldBase = m_state.snapshot->windows.data();
        const X11ClientWindow* newBase = snapshot->windows.data();
        for (App& app : m_state.apps)
            for (const X11ClientWindow*& w : app.windows)
                w = newBase + (w - oldBase);
        m_state.snapshot = snapshot;
        return m_state;
    }

    State s;
    s.snapshot = snapshot;
    s.entriesGeneration = generation;
    const std::vector<X11ClientWindow>& windows = snapshot->windows;
    const X11Atoms& atoms = m_conn->atoms();

    // Oldest first: the order of _NET_CLIENT_LIST; a window missing there goes last, in
    // stacking order.
    const std::vector<xcb_window_t>& order = snapshot->mappingOrder;
    QHash<xcb_window_t, int> rank;
    for (int i = 0; i < int(order.size()); ++i)
        rank.insert(order[i], i);
    std::vector<int> byAge(windows.size());
    for (int i = 0; i < int(windows.size()); ++i)
        byAge[i] = i;
    std::stable_sort(byAge.begin(), byAge.end(), [&](int x, int y) {
        return rank.value(windows[x].id, INT_MAX) < rank.value(windows[y].id, INT_MAX);
    });

    const auto identities = X11ApplicationIdentity::forWindows(windows, true);
    QHash<QString, int> appIndex;
    for (int i : byAge) {
        const auto& identity = identities[i];
        if (!identity)
            continue;
        auto it = appIndex.constFind(identity->bundleIdentifier);
        int index;
        if (it == appIndex.constEnd()) {
            index = int(s.apps.size());
            appIndex.insert(identity->bundleIdentifier, index);
            App app;
            app.key = identity->bundleIdentifier;
            app.identity = *identity;
            s.apps.push_back(std::move(app));
        } else {
            index = *it;
        }
        s.apps[index].windows.push_back(&windows[i]);
        s.appOfWindow.insert(windows[i].id, index);
    }

    QHash<QString, qint32> pids;
    for (App& app : s.apps) {
        app.hidden = std::all_of(app.windows.begin(), app.windows.end(),
                                 [](const X11ClientWindow* w) { return w->isIconic(); });
        app.active = std::any_of(app.windows.begin(), app.windows.end(),
                                 [&](const X11ClientWindow* w) { return w->id == snapshot->activeWindow; });
        app.regular = std::any_of(app.windows.begin(), app.windows.end(),
                                  [&](const X11ClientWindow* w) { return isRegularWindow(*w, atoms); });
        // The process id stays the one first reported while that process still shows one of
        // the application's windows; otherwise the owner of its oldest window.
        const qint32 before = m_pidByKey.value(app.key, 0);
        const bool stillThere = before > 0 && std::any_of(app.windows.begin(), app.windows.end(), [&](const X11ClientWindow* w) {
            return w->pid && *w->pid == before;
        });
        app.pid = 0;
        if (stillThere) {
            app.pid = before;
        } else {
            for (const X11ClientWindow* w : app.windows) {
                if (w->pid && *w->pid > 0) {
                    app.pid = *w->pid;
                    break;
                }
            }
        }
        pids.insert(app.key, app.pid);
    }
    m_pidByKey = pids;
    // What /proc told of a process holds for its life: forget the processes no longer listed.
    for (auto it = m_processes.begin(); it != m_processes.end();) {
        if (std::any_of(s.apps.begin(), s.apps.end(), [&](const App& app) { return app.pid == it.key(); }))
            ++it;
        else
            it = m_processes.erase(it);
    }
    m_state = std::move(s);
    return m_state;
}

RunningApplication LinuxPlatformWorkspace::toRunning(const App& app) const {
    if (app.running)
        return *app.running;
    RunningApplication r;
    r.processIdentifier = app.pid;
    // An application without a desktop entry keeps the id of its own that the identity gives
    // it (from its WM_CLASS), so that it is hidden, matched and reported like any other; it
    // only cannot be launched.
    r.bundleIdentifier = app.identity.bundleIdentifier;
    if (app.identity.hasDesktopEntry()) {
        r.bundleURL = QUrl::fromLocalFile(app.identity.desktopFilePath);
        if (const auto entry = m_entries.entryAtPath(app.identity.desktopFilePath))
            r.localizedName = entry->name;
    } else {
        r.localizedName = app.identity.fallbackName;
    }
    if (app.pid > 0) {
        auto known = m_processes.constFind(app.pid);
        if (known == m_processes.constEnd())
            known = m_processes.insert(app.pid, Process{m_proc.executablePath(app.pid).value_or(QString()),
                                                        m_proc.startTime(app.pid)});
        r.executablePath = known->executablePath;
        r.launchDate = known->startTime;
    }
    r.activationPolicy = app.regular ? ActivationPolicy::Regular : ActivationPolicy::Accessory;
    r.isHidden = app.hidden;
    r.isActive = app.active;
    app.running = r;
    return r;
}

const LinuxPlatformWorkspace::App* LinuxPlatformWorkspace::findApp(const State& state, qint32 pid) const {
    if (pid <= 0)
        return nullptr;
    for (const App& app : state.apps) {
        if (app.pid == pid)
            return &app;
    }
    // Another process that shows windows of an application speaks for it too.
    for (const App& app : state.apps) {
        for (const X11ClientWindow* w : app.windows) {
            if (w->pid && *w->pid == pid)
                return &app;
        }
    }
    return nullptr;
}

QList<RunningApplication> LinuxPlatformWorkspace::runningApplications() const {
    QList<RunningApplication> out;
    for (const App& app : current().apps)
        out.append(toRunning(app));
    return out;
}

std::optional<RunningApplication> LinuxPlatformWorkspace::runningApplication(qint32 processIdentifier) const {
    const App* app = findApp(current(), processIdentifier);
    return app ? std::optional(toRunning(*app)) : std::nullopt;
}

std::optional<QString> LinuxPlatformWorkspace::applicationOfProcess(qint32 processIdentifier) const {
    if (processIdentifier <= 0)
        return std::nullopt;
    const State& s = current();
    if (const App* app = findApp(s, processIdentifier))
        return app->key;
    QSet<qint32> owners;
    if (s.snapshot)
        for (const X11ClientWindow& w : s.snapshot->windows)
            if (w.pid && *w.pid > 0)
                owners.insert(*w.pid);
    WindowIdentityHints hints;
    hints.pid = processIdentifier;
    const auto identity = ApplicationIdentityResolver::shared().resolve(hints, owners);
    return identity ? std::optional<QString>(identity->bundleIdentifier) : std::nullopt;
}

std::optional<RunningApplication> LinuxPlatformWorkspace::frontmostApplication() const {
    for (const App& app : current().apps) {
        if (app.active)
            return toRunning(app);
    }
    return std::nullopt;
}

std::optional<int> LinuxPlatformWorkspace::exitStatus(qint32 processIdentifier) const {
    return DesktopLauncher::exitStatus(processIdentifier);
}

qint32 LinuxPlatformWorkspace::currentProcessIdentifier() const {
    return qint32(QCoreApplication::applicationPid());
}

std::vector<std::optional<qint32>> LinuxPlatformWorkspace::applicationPids(std::span<const X11ClientWindow> windows) const {
    // The windows come from the latest listing; no need to ask the server again.
    const State& s = current(false);
    auto ownersOf = [&s](std::span<const X11ClientWindow> of) {
        std::vector<std::optional<qint32>> out;
        out.reserve(of.size());
        for (const X11ClientWindow& w : of) {
            const auto it = s.appOfWindow.constFind(w.id);
            if (it != s.appOfWindow.constEnd() && s.apps[*it].pid > 0)
                out.push_back(s.apps[*it].pid);
            else
                out.push_back(w.pid);
        }
        return out;
    };
    // Asked for the listing's own windows (as the Accessibility backing does at each change),
    // the answer stays the same while the applications and the windows' processes do.
    const bool ownWindows = s.snapshot && windows.data() == s.snapshot->windows.data()
                            && windows.size() == s.snapshot->windows.size();
    if (!ownWindows)
        return ownersOf(windows);
    if (!s.ownersKnown) {
        m_state.owners = ownersOf(windows);
        m_state.ownersKnown = true;
    }
    return s.owners;
}

// --- hiding and activating -----------------------------------------------------------------------

bool LinuxPlatformWorkspace::hide(qint32 processIdentifier) {
    const App* app = findApp(current(), processIdentifier);
    if (!app)
        return false;
    bool sent = false;
    for (const X11ClientWindow* w : app->windows) {
        if (!w->isIconic()) {
            m_conn->requestIconify(w->id);
            sent = true;
        }
    }
    if (sent)
        m_conn->waitForWindowManager();
    return true;
}

bool LinuxPlatformWorkspace::unhide(qint32 processIdentifier) {
    const State& s = current();
    const App* app = findApp(s, processIdentifier);
    if (!app)
        return false;
    const xcb_window_t previous = s.snapshot ? s.snapshot->activeWindow : xcb_window_t(XCB_WINDOW_NONE);
    const bool previousIsOurs = std::any_of(app->windows.begin(), app->windows.end(),
                                            [&](const X11ClientWindow* w) { return w->id == previous; });
    bool sent = false;
    std::optional<xcb_timestamp_t> time;
    // Activation is how a pager de-iconifies a window; oldest first, so the newest ends on top.
    for (const X11ClientWindow* w : app->windows) {
        if (w->isIconic()) {
            if (!time)
                time = m_conn->serverTime();
            m_conn->requestDeiconify(w->id, time);
            sent = true;
        }
    }
    if (!sent)
        return true;
    // Unhiding does not activate the application: the focus goes back where it was.
    if (previous != XCB_WINDOW_NONE && !previousIsOurs)
        m_conn->requestActivate(previous, time);
    m_conn->waitForWindowManager();
    return true;
}

bool LinuxPlatformWorkspace::activate(qint32 processIdentifier) {
    // Right after our raise of one of the application's shown windows (a switch raises its
    // windows, then activates the front one's application), that window is its frontmost one:
    // it is activated without a listing, which would wait for the window manager to carry out
    // the raises first, and without a raise of its own, as it comes right behind ours. One wait
    // then covers the raises and the activation.
    if (const std::optional<xcb_window_t> raised = m_conn ? m_conn->raisedLast() : std::nullopt;
        raised && m_state.snapshot) {
        const App* app = findApp(m_state, processIdentifier);
        const auto it = m_state.appOfWindow.constFind(*raised);
        const X11ClientWindow* w = m_state.snapshot->find(*raised);
        if (app && it != m_state.appOfWindow.constEnd() && &m_state.apps[*it] == app && w && !w->isIconic()) {
            bringForward(*raised, true);
            return true;
        }
    }
    const State& s = current();
    const App* app = findApp(s, processIdentifier);
    if (!app)
        return false;
    // The application's frontmost shown window (the snapshot lists front to back). Only it comes
    // forward: the others stay where they are, so that a switch that raised some of the
    // application's windows does not pull up the ones it left behind.
    for (const X11ClientWindow& w : s.snapshot->windows) {
        const auto it = s.appOfWindow.constFind(w.id);
        if (it == s.appOfWindow.constEnd() || &s.apps[*it] != app || w.isIconic())
            continue;
        bringForward(w.id);
        return true;
    }
    return true;
}

void LinuxPlatformWorkspace::bringForward(xcb_window_t window, bool raised) {
    // Not every window manager raises the window it activates (icewm focuses it where it
    // stands): raise it as well, when our latest request did not.
    m_conn->requestActivate(window);
    if (!raised)
        m_conn->requestRestack(window);
    m_conn->waitForWindowManager();
}

// --- notifications ---------------------------------------------------------------------------------

void LinuxPlatformWorkspace::scheduleRefresh() {
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void LinuxPlatformWorkspace::refresh() {
    m_refreshScheduled = false;
    const State& s = current();

    QHash<QString, RunningApplication> now;
    QList<RunningApplication> ordered;
    QString active;
    for (const App& app : s.apps) {
        RunningApplication r = toRunning(app);
        now.insert(app.key, r);
        ordered.append(r);
        if (app.active)
            active = app.key;
    }

    // Work out every notification first, so that a receiver that reads the list again sees the
    // state the notifications describe.
    enum class Kind { Terminate, Launch, Hide, Unhide, Activate };
    QList<std::pair<Kind, RunningApplication>> events;
    for (auto it = m_notified.cbegin(); it != m_notified.cend(); ++it) {
        if (!now.contains(it.key())) {
            RunningApplication gone = *it;
            gone.isTerminated = true;
            gone.isActive = false;
            events.append({Kind::Terminate, gone});
        }
    }
    for (const App& app : s.apps) {
        const RunningApplication& r = now[app.key];
        const auto before = m_notified.constFind(app.key);
        if (before == m_notified.constEnd())
            events.append({Kind::Launch, r});
        else if (before->isHidden != r.isHidden)
            events.append({r.isHidden ? Kind::Hide : Kind::Unhide, r});
    }
    if (!active.isEmpty() && active != m_notifiedActive)
        events.append({Kind::Activate, now[active]});
    m_notified = now;
    m_notifiedActive = active;

    QPointer<LinuxPlatformWorkspace> self(this);
    for (const auto& [kind, app] : events) {
        if (!self)
            return;
        switch (kind) {
        case Kind::Terminate: emit didTerminateApplication(app); break;
        case Kind::Launch: emit didLaunchApplication(app); break;
        case Kind::Hide: emit didHideApplication(app); break;
        case Kind::Unhide: emit didUnhideApplication(app); break;
        case Kind::Activate: emit didActivateApplication(app); break;
        }
    }
}

void LinuxPlatformWorkspace::listenForSessionSignals(QDBusConnection system, QDBusConnection session) {
    // Both buses are optional: a desktop without logind or a screen saver service simply never
    // sends these notifications.
    if (system.isConnected())
        system.connect(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(onPrepareForSleep(bool)));
    if (session.isConnected()) {
        // Screen savers publish the interface at one of these paths; any sender may speak it.
        for (const QString& path : {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
            session.connect(QString(), path, kScreenSaverInterface, QStringLiteral("ActiveChanged"), this,
                            SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void LinuxPlatformWorkspace::onPrepareForSleep(bool start) {
    if (m_sleeping == start)
        return;
    m_sleeping = start;
    if (start)
        emit willSleep();
    else
        emit didWake();
}

void LinuxPlatformWorkspace::onScreenSaverActiveChanged(bool active) {
    // Screen savers that publish at both paths send each change twice.
    if (m_locked == active)
        return;
    m_locked = active;
    if (active)
        emit sessionDidLock();
    else
        emit sessionDidUnlock();
}

// --- installed applications ----------------------------------------------------------------------

std::optional<QUrl> LinuxPlatformWorkspace::urlForApplication(const QString& bundleIdentifier) const {
    const auto entry = m_entries.findApplication(bundleIdentifier);
    if (!entry)
        return std::nullopt;
    return QUrl::fromLocalFile(entry->path);
}

std::optional<ApplicationInfo> LinuxPlatformWorkspace::applicationInfo(const QUrl& applicationURL) const {
    if (!applicationURL.isLocalFile())
        return std::nullopt;
    const auto entry = m_entries.entryAtPath(applicationURL.toLocalFile());
    if (!entry || !entry->isApplication())
        return std::nullopt;
    ApplicationInfo info;
    info.bundleIdentifier = entry->bundleIdentifier();
    info.localizedName = entry->name;
    info.bundleURL = QUrl::fromLocalFile(entry->path);
    info.iconName = entry->icon;
    info.mimeTypes = entry->mimeTypes;
    info.acceptsFiles = entry->acceptsFiles();
    return info;
}

QIcon LinuxPlatformWorkspace::iconForApplication(const QUrl& applicationURL) const {
    const auto info = applicationInfo(applicationURL);
    if (!info || info->iconName.isEmpty())
        return genericApplicationIcon();
    const QIcon icon = IconTheme::icon(m_icons, info->iconName);
    return icon.isNull() ? genericApplicationIcon() : icon;
}

QIcon LinuxPlatformWorkspace::genericApplicationIcon() const {
    const QString name = QStringLiteral("application-x-executable");
    const QIcon icon = IconTheme::icon(m_icons, name);
    return icon.isNull() ? QIcon::fromTheme(name) : icon;
}

// --- launching -----------------------------------------------------------------------------------

OpenResult LinuxPlatformWorkspace::open(const QUrl& applicationURL, const QList<QUrl>& items,
                                        const OpenConfiguration& configuration) {
    OpenResult result;
    const auto entry = applicationURL.isLocalFile() ? m_entries.entryAtPath(applicationURL.toLocalFile())
                                                    : std::nullopt;
    if (!entry || !entry->isApplication() || entry->tryExecFails()) {
        result.errorText = QStringLiteral("%1 is not an installed application.").arg(applicationURL.toString());
        return result;
    }
    QStringList arguments = configuration.arguments;
    const DesktopEntry started = configuration.newWindow ? DesktopLauncher::forNewWindow(*entry, arguments) : *entry;
    const DesktopLauncher::Result launched =
        DesktopLauncher::launch(started, items, arguments, configuration.activates, configuration.workingDirectory);
    if (!launched.ok()) {
        result.errorText = launched.error;
        return result;
    }
    RunningApplication app;
    app.processIdentifier = qint32(launched.pids.first());
    app.bundleIdentifier = entry->bundleIdentifier();
    app.localizedName = entry->name;
    app.bundleURL = QUrl::fromLocalFile(entry->path);
    app.executablePath = m_proc.executablePath(app.processIdentifier).value_or(QString());
    app.launchDate = m_proc.startTime(app.processIdentifier);
    result.succeeded = true;
    result.application = app;
    return result;
}

QCoro::Task<OpenResult> LinuxPlatformWorkspace::openApplication(QUrl applicationURL, OpenConfiguration configuration) {
    co_return open(applicationURL, {}, configuration);
}

QCoro::Task<OpenResult> LinuxPlatformWorkspace::openURLs(QList<QUrl> urls, QUrl applicationURL,
                                                         OpenConfiguration configuration) {
    co_return open(applicationURL, urls, configuration);
}

bool LinuxPlatformWorkspace::openURL(const QUrl& url) {
    if (!url.isValid() || url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace zenspan
