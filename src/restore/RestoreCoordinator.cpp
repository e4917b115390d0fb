#include "restore/RestoreCoordinator.h"

#include "platform/PlatformWorkspace.h"
#include "restore/WindowPlacement.h"
#include "services/WindowMatcher.h"
#include "services/AppStateProvider.h"
#include "services/DisplayService.h"
#include "services/ProfileAction.h"
#include "services/WindowService.h"
#include "support/Logging.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace zenspan {

namespace {

// The fixed pause of the content step's polls (first window of a hidden application, the new
// window of a reopened content); it does not follow pollInterval.
constexpr Duration kContentPoll = std::chrono::milliseconds(250);
// How long the content step waits for the first window of an application that was hidden.
constexpr Duration kHiddenFirstWindowWait = std::chrono::seconds(3);
// A launched application that shows some of its saved windows but whose window count stays
// the same this long is waited for no longer: most applications on this desktop do not bring
// back their earlier windows when they start, so the restore asks for the missing ones itself.
// Those that do bring them back (a session restore) show them one after another, on a loaded
// machine seconds apart: the wait is long enough for such a gap, so that they are not asked for
// windows they are still bringing up.
constexpr Duration kWindowCountSettled = std::chrono::seconds(2);

const char* reasonName(WindowRestoreReason reason) {
    switch (reason) {
    case WindowRestoreReason::accessibilityOff: return "window access is off";
    case WindowRestoreReason::appNotRunning: return "the application is not running";
    case WindowRestoreReason::windowNotFound: return "no window of the application matched it";
    case WindowRestoreReason::fullScreen: return "the window is in full screen";
    case WindowRestoreReason::noDisplays: return "no display is connected";
    case WindowRestoreReason::moveRefused: return "the window refused its frame";
    case WindowRestoreReason::documentMissing: return "its document no longer exists";
    case WindowRestoreReason::frameUnusable: return "its saved position is damaged";
    }
    return "unknown";
}

RunningApplication applicationOf(const RunningApp& app) {
    RunningApplication application;
    application.processIdentifier = app.pid;
    application.bundleIdentifier = app.bundleID;
    application.localizedName = app.name;
    application.isHidden = app.isHidden;
    return application;
}

bool isPlain(const WindowLayout& window) {
    return !window.document && !window.state;
}

// How many whole pauses of `interval` fit in `limit`.
int pauseCount(Duration limit, Duration interval) {
    if (interval <= Duration::zero())
        return 0;
    return int(limit / interval);
}

// The bundle identifiers of `windows` that `pick` selects, each once, in window order.
template <typename Pred>
QStringList bundleIDsOf(const QList<WindowLayout>& windows, Pred pick) {
    QStringList ids;
    for (const WindowLayout& window : windows) {
        if (pick(window) && !ids.contains(window.bundleID))
            ids.append(window.bundleID);
    }
    return ids;
}

// The live windows of every application, each application's windows in their order, the
// applications in bundle-identifier order (so that every run reads them the same way).
QList<LiveWindow> gatherLive(const LiveByApp& liveByApp, const WindowIdentitySet& leaveOut = {}) {
    QStringList ids = liveByApp.keys();
    std::sort(ids.begin(), ids.end());
    QList<LiveWindow> all;
    for (const QString& id : ids) {
        // Read through a const list: iterating the copy itself would copy every window again.
        const QList<LiveWindow> windows = liveByApp.value(id);
        for (const LiveWindow& window : windows) {
            if (leaveOut.isEmpty() || !leaveOut.contains(WindowIdentity::of(window)))
                all.append(window);
        }
    }
    return all;
}

WindowIdentitySet identitiesOf(const QList<LiveWindow>& windows) {
    WindowIdentitySet ids;
    for (const LiveWindow& window : windows)
        ids.insert(WindowIdentity::of(window));
    return ids;
}

} // namespace

RestoreCoordinator::RestoreCoordinator(Settings settings) : m_settings(std::move(settings)) {
    Q_ASSERT(m_settings.clock);
    if (!m_settings.sleep)
        m_settings.sleep = defaultSleep(*m_settings.clock);
}

RestoreCoordinator::~RestoreCoordinator() = default;

namespace {

// A plain coroutine rather than a capturing lambda one, so that the sleep never reads the
// function object that started it (which a caller may copy and drop meanwhile).
QCoro::Task<void> sleepOn(Clock* clock, Duration d) {
    // Whether the time passed or the wait was cut short makes no difference here.
    co_await clock->sleep(d);
}

} // namespace

RestoreCoordinator::SleepFunction RestoreCoordinator::defaultSleep(Clock& clock) {
    Clock* target = &clock;
    return [target](Duration d) { return sleepOn(target, d); };
}

QCoro::Task<void> RestoreCoordinator::sleep(Duration d) const {
    co_await m_settings.sleep(d);
}

void RestoreCoordinator::progress(const RestoreStep& step) const {
    if (m_settings.progress)
        m_settings.progress(step);
}

AppStateProvider* RestoreCoordinator::provider(const QString& bundleID) const {
    return AppStateProvider::provider(m_settings.stateProviders, bundleID);
}

QList<std::optional<DisplayResolution>> RestoreCoordinator::resolveDisplays(const QList<WindowLayout>& windows) const {
    return WindowPlacement::resolveDisplays(windows, displays().currentDisplays(), m_settings.workspaceDisplays);
}

QList<LiveWindow> RestoreCoordinator::windowsOf(const RunningApp& app) const {
    return windows().windows(applicationOf(app), true);
}

QList<LiveWindow> RestoreCoordinator::appWindows(const RunningApp& app) const {
    QList<LiveWindow> list = windowsOf(app);
    if (!list.isEmpty() || app.bundleID.isEmpty())
        return list;
    // The process that was launched need not be the one that shows the windows: a launcher
    // that hands the request to a running server (gnome-terminal) ends at once. The windows
    // then belong to the application under another process id.
    for (const RunningApp& other : launch().runningApps()) {
        if (other.bundleID == app.bundleID && other.pid != app.pid)
            return windows().windows(applicationOf(other), true);
    }
    return list;
}

WindowMatches RestoreCoordinator::earlierPairs(const QList<WindowLayout>& windows, const LiveByApp& liveByApp) const {
    WindowMatches pairs;
    for (auto it = m_settings.pairedWindows.cbegin(); it != m_settings.pairedWindows.cend(); ++it) {
        if (it.key() < 0 || it.key() >= windows.size())
            continue;
        const QList<LiveWindow> live = liveByApp.value(windows.at(it.key()).bundleID);
        for (const LiveWindow& window : live) {
            if (WindowIdentity::of(window) == it.value()) {
                pairs.insert(it.key(), window);
                break;
            }
        }
    }
    return pairs;
}

QList<LiveWindow> RestoreCoordinator::windowsOfBundle(const QString& bundleID) const {
    QList<LiveWindow> out;
    if (bundleID.isEmpty())
        return out;
    for (const RunningApp& app : launch().runningApps()) {
        if (app.bundleID == bundleID)
            out += windowsOf(app);
    }
    return out;
}

std::optional<RunningApp> RestoreCoordinator::runningWithPid(const RunningApps& running, qint32 pid) {
    for (const RunningApp& app : running) {
        if (app.pid == pid)
            return app;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The pipeline

QList<RestoreApp> RestoreCoordinator::plan(const QList<RestoreApp>& apps, const QList<WindowLayout>& windows) {
    QList<RestoreApp> all = apps;
    for (const WindowLayout& window : windows)
        all.append(RestoreApp{window.bundleID, window.appName, LaunchProfileContent()});
    QList<RestoreApp> out;
    QSet<QString> seen;
    for (const RestoreApp& app : all) {
        if (seen.contains(app.bundleID))
            continue;
        seen.insert(app.bundleID);
        out.append(app);
    }
    return out;
}

QCoro::Task<RestoreReport> RestoreCoordinator::restore(QList<RestoreApp> apps, QList<WindowLayout> windows) {
    const QList<RestoreApp> thePlan = plan(apps, windows);
    RestoreReport report;
    m_askedFor.clear();

    const LaunchResult launchResult = co_await launchApps(thePlan, report, windows);
    RunningApps running = launchResult.running;
    const QSet<QString>& launched = launchResult.launched;
    QSet<QString> startedByProfile;
    report.profileOpenedCount =
        co_await openLaunchProfiles(thePlan, running, launchResult.startedByContent, startedByProfile);
    const Clock::Instant launchedAt = m_settings.clock->monotonicNow();

    if (!isAccessibilityTrusted()) {
        // Without window access nothing is listed or moved: every saved window is skipped.
        for (const WindowLayout& window : windows) {
            report.windows.append(RestoreReport::WindowResult{
                window.appName, window.title, WindowRestoreOutcome::skipped(WindowRestoreReason::accessibilityOff),
                false});
        }
        progress(RestoreStep::finished());
        co_return report;
    }

    if (!windows.isEmpty())
        progress(RestoreStep::waitingForWindows());
    QHash<QString, int> exited;
    LiveByApp liveByApp = co_await waitForWindows(windows, running, launched, &exited);
    // An application whose process ended without a window could not start: it no longer runs.
    for (auto it = exited.cbegin(); it != exited.cend(); ++it)
        running.remove(it.key());
    co_await reopenWindowlessApps(windows, liveByApp, running, launched);
    ReopenRecord record = co_await openDocuments(windows, liveByApp, running);
    record.assigned = earlierPairs(windows, liveByApp);
    co_await restoreAppStates(windows, liveByApp, running, record, launchResult.startedByContent);
    // After the content step, which shows which windows belong to saved content.
    co_await openMissingWindows(windows, liveByApp, running, record);
    for (auto it = record.started.cbegin(); it != record.started.cend(); ++it)
        running.insert(it.key(), it.value());
    for (RestoreReport::AppResult& app : report.apps) {
        if (exited.contains(app.bundleID))
            app.outcome = AppLaunchOutcome::couldNotStart;
        if (launchResult.startedByContent.contains(app.bundleID) && !record.started.contains(app.bundleID)
            && !startedByProfile.contains(app.bundleID)) {
            app.outcome = AppLaunchOutcome::launchFailed;
            qCWarning(lcRestore) << "Could not start" << app.bundleID << "with its saved content";
        }
    }

    const WindowMatches firstMatches = matchWindows(windows, liveByApp, record.assigned, record.fallback);
    const WindowMatches matches = co_await separateTabs(windows, firstMatches, liveByApp, running, record);

    report.windows = co_await placeWindows(windows, matches, running, record.reopened, record.missingDocuments);
    for (int i = 0; i < report.windows.size() && i < windows.size(); ++i) {
        const WindowRestoreOutcome& outcome = report.windows[i].outcome;
        if (outcome.kind() == WindowRestoreOutcome::Kind::placed)
            continue;
        qCWarning(lcRestore).nospace() << "A window of " << windows[i].bundleID << " was "
                                       << (outcome.kind() == WindowRestoreOutcome::Kind::failed ? "not placed" : "skipped")
                                       << ": " << reasonName(outcome.reason());
        qCDebug(lcRestore) << "  its title:" << windows[i].title;
    }
    m_paired.clear();
    for (int i = 0; i < report.windows.size() && i < windows.size(); ++i) {
        if (report.windows[i].outcome.kind() == WindowRestoreOutcome::Kind::placed && matches.contains(i))
            m_paired.insert(i, WindowIdentity::of(matches.value(i)));
    }
    m_late = LateWindows{windows, {}, {}};
    QSet<QString> waitingApps;
    for (int i = 0; i < report.windows.size() && i < windows.size(); ++i) {
        const WindowRestoreOutcome& outcome = report.windows[i].outcome;
        if (outcome.kind() == WindowRestoreOutcome::Kind::skipped
            && outcome.reason() == WindowRestoreReason::windowNotFound && running.contains(windows[i].bundleID)) {
            m_late.positions.append(i);
            waitingApps.insert(windows[i].bundleID);
        }
    }
    // Windows an application was asked for and the windows it was still bringing up by itself
    // stand for the same saved windows: as many windows as it was asked for and has not shown
    // beyond its saved ones may still come for saved windows that have theirs.
    QHash<QString, int> savedOf;
    for (const WindowLayout& window : windows)
        savedOf[window.bundleID] += 1;
    for (auto it = m_askedFor.cbegin(); it != m_askedFor.cend(); ++it) {
        const QList<LiveWindow> shown = windowsOfBundle(it.key());
        const int beyond = std::max(0, int(shown.size()) - savedOf.value(it.key()));
        if (it.value() > beyond) {
            m_late.standIns.insert(it.key(), it.value() - beyond);
            waitingApps.insert(it.key());
        }
    }
    for (const QString& id : waitingApps)
        m_late.known.unite(identitiesOf(windowsOfBundle(id)));
    co_await settleWindows(windows, matches, launched, running);
    co_await checkPlacedWindows(windows, matches, running, report.windows);
    co_await handleOtherWindows(windows, liveByApp, matches, thePlan, report);
    // Last, so that they hold up no other application's windows.
    co_await waitForProfileAppWindows(windows, running, launched, launchedAt, report);

    progress(RestoreStep::finished());
    co_return report;
}

// ---------------------------------------------------------------------------------------------
// Windows that show up late

QList<RestoreCoordinator::LatePlacement> RestoreCoordinator::placeLateWindows() {
    QList<LatePlacement> done;
    LateWindows& late = m_late;
    QStringList ids;
    for (const int position : late.positions) {
        if (!ids.contains(late.windows.at(position).bundleID))
            ids.append(late.windows.at(position).bundleID);
    }
    QStringList standingIn = late.standIns.keys();
    std::sort(standingIn.begin(), standingIn.end());
    for (const QString& id : standingIn) {
        if (!ids.contains(id))
            ids.append(id);
    }
    for (const QString& id : ids) {
        for (const LiveWindow& window : windowsOfBundle(id)) {
            const WindowIdentity identity = WindowIdentity::of(window);
            if (late.known.contains(identity))
                continue;
            QList<int> waiting;
            for (const int position : late.positions) {
                if (late.windows.at(position).bundleID == id)
                    waiting.append(position);
            }
            if (waiting.isEmpty()) {
                // A second window for a saved window that has one: left where it is, and never
                // saved as a window of its own.
                const auto count = late.standIns.find(id);
                if (count == late.standIns.end())
                    break;
                late.known.insert(identity);
                if (--*count <= 0)
                    late.standIns.erase(count);
                qCDebug(lcRestore) << "A late window of" << id << "stands for a saved window that has one";
                done.append(LatePlacement{std::nullopt, WindowRestoreOutcome::skipped(WindowRestoreReason::windowNotFound),
                                          window});
                continue;
            }
            late.known.insert(identity);
            int chosen = waiting.first();
            for (const int position : waiting) {
                if (!window.title.isEmpty() && late.windows.at(position).title == window.title) {
                    chosen = position;
                    break;
                }
            }
            late.positions.removeOne(chosen);
            const WindowPlacement placement(*this);
            const auto resolved = resolveDisplays(late.windows);
            const WindowRestoreOutcome outcome = placement.place(late.windows.at(chosen), window, resolved.at(chosen));
            if (outcome.kind() == WindowRestoreOutcome::Kind::placed)
                m_paired.insert(chosen, identity);
            qCDebug(lcRestore) << "A late window of" << id << "was placed:"
                               << (outcome.kind() == WindowRestoreOutcome::Kind::placed);
            done.append(LatePlacement{chosen, outcome, window});
        }
    }
    return done;
}

// ---------------------------------------------------------------------------------------------
// Launching and launch profiles

QCoro::Task<RestoreCoordinator::LaunchResult> RestoreCoordinator::launchApps(const QList<RestoreApp>& plan,
                                                                             RestoreReport& report,
                                                                             const QList<WindowLayout>& windows) {
    // Applications whose every saved window has content that starts the application itself.
    QHash<QString, bool> byContent;
    for (const WindowLayout& window : windows) {
        const AppStateProvider* handler = provider(window.bundleID);
        const bool starts = window.state && handler && handler->startsWithContent(window.bundleID);
        byContent.insert(window.bundleID, byContent.value(window.bundleID, true) && starts);
    }
    // Without saved windows, the same for a profile that only reopens such content (a
    // terminal's folders): it is started once per folder, never once more on its own first.
    for (const RestoreApp& entry : plan) {
        if (byContent.contains(entry.bundleID) || entry.profile.isEmpty())
            continue;
        const AppStateProvider* handler = provider(entry.bundleID);
        if (!handler || !handler->startsWithContent(entry.bundleID))
            continue;
        const QList<ProfileAction> actions = ProfileAction::actions(entry.bundleID, entry.profile, true);
        const bool starts = !actions.isEmpty() && std::all_of(actions.begin(), actions.end(), [](const ProfileAction& a) {
            return a.kind() == ProfileAction::Kind::state;
        });
        if (starts)
            byContent.insert(entry.bundleID, true);
    }

    LaunchResult result;
    for (const RunningApp& app : launch().runningApps()) {
        if (!result.running.contains(app.bundleID))
            result.running.insert(app.bundleID, app);
    }

    for (const RestoreApp& entry : plan) {
        AppLaunchOutcome outcome = AppLaunchOutcome::alreadyRunning;
        QString failureReason;
        if (const auto found = result.running.constFind(entry.bundleID); found != result.running.cend()) {
            if (found->isHidden)
                launch().unhide(found->pid);
        } else if (!launch().isInstalled(entry.bundleID)) {
            outcome = AppLaunchOutcome::notInstalled;
            qCWarning(lcRestore) << "Not launched, no installed application has the id" << entry.bundleID;
        } else if (byContent.value(entry.bundleID)) {
            // Its saved windows are reopened with their content, which starts it.
            result.launched.insert(entry.bundleID);
            result.startedByContent.insert(entry.bundleID);
            outcome = AppLaunchOutcome::launched;
        } else {
            progress(RestoreStep::launching(entry.name));
            std::optional<RunningApp> started;
            try {
                started = co_await launch().launch(entry.bundleID);
            } catch (const LaunchError& e) {
                failureReason = e.reason();
            } catch (...) {
            }
            if (started) {
                result.running.insert(entry.bundleID, *started);
                result.launched.insert(entry.bundleID);
                outcome = AppLaunchOutcome::launched;
                qCDebug(lcRestore) << "Launched" << entry.bundleID << "as process" << started->pid;
            } else {
                outcome = AppLaunchOutcome::launchFailed;
                qCWarning(lcRestore) << "Could not launch" << entry.bundleID;
            }
        }
        report.apps.append(RestoreReport::AppResult{entry.bundleID, entry.name, outcome, failureReason});
    }
    co_return result;
}

QCoro::Task<int> RestoreCoordinator::openLaunchProfiles(const QList<RestoreApp>& plan, RunningApps& running,
                                                        const QSet<QString>& startedByContent,
                                                        QSet<QString>& started) {
    int count = 0;
    for (const RestoreApp& entry : plan) {
        const bool starting = !running.contains(entry.bundleID) && startedByContent.contains(entry.bundleID);
        if (entry.profile.isEmpty() || (!running.contains(entry.bundleID) && !starting))
            continue;
        // Held across the awaits below, whatever happens to the list meanwhile.
        std::shared_ptr<AppStateProvider> handler;
        for (const auto& candidate : m_settings.stateProviders) {
            if (candidate && candidate->handles(entry.bundleID)) {
                handler = candidate;
                break;
            }
        }
        const QList<ProfileAction> actions = ProfileAction::actions(entry.bundleID, entry.profile, handler != nullptr);
        const int before = count;
        for (const ProfileAction& action : actions) {
            try {
                if (action.kind() == ProfileAction::Kind::state) {
                    if (!handler)
                        continue;
                    co_await handler->reopen(action.stateValue(), entry.bundleID);
                } else {
                    const QList<QUrl> items{action.url()};
                    co_await launch().open(items, entry.bundleID);
                }
                ++count;
            } catch (...) {
                // An item that does not open only does not count.
            }
        }
        if (!starting || count == before)
            continue;
        started.insert(entry.bundleID);
        for (const RunningApp& app : launch().runningApps()) {
            if (app.bundleID == entry.bundleID) {
                running.insert(entry.bundleID, app);
                break;
            }
        }
    }
    co_return count;
}

// ---------------------------------------------------------------------------------------------
// Waiting for windows

QCoro::Task<LiveByApp> RestoreCoordinator::waitForWindows(const QList<WindowLayout>& windows,
                                                          const RunningApps& running, const QSet<QString>& launched,
                                                          QHash<QString, int>* exited) {
    // Expected windows per application: its plain saved windows, at least 1 when any of its
    // saved windows has content (that content opens in a window too).
    QHash<QString, int> expected;
    for (const WindowLayout& window : windows) {
        if (isPlain(window))
            expected[window.bundleID] += 1;
    }
    for (const WindowLayout& window : windows) {
        if (window.state)
            expected[window.bundleID] = std::max(expected.value(window.bundleID), 1);
    }

    LiveByApp liveByApp;
    const QStringList ids = bundleIDsOf(windows, [](const WindowLayout&) { return true; });
    for (const QString& id : ids) {
        if (const auto app = running.constFind(id); app != running.cend())
            liveByApp.insert(id, appWindows(*app));
    }

    // Only applications this restore launched are waited for; the others are as they are.
    QStringList pending;
    for (const QString& id : ids) {
        if (expected.contains(id) && running.contains(id) && launched.contains(id)
            && liveByApp.value(id).size() < expected.value(id))
            pending.append(id);
    }

    // How long each pending application has shown the same number of windows (at least one).
    QHash<QString, Duration> unchanged;
    const int looks = pauseCount(launchTimeout(), pollInterval());
    for (int look = 0; look < looks && !pending.isEmpty(); ++look) {
        co_await sleep(pollInterval());
        QStringList still;
        for (const QString& id : pending) {
            const qsizetype before = liveByApp.value(id).size();
            const QList<LiveWindow> list = appWindows(running.value(id));
            liveByApp.insert(id, list);
            if (list.size() >= expected.value(id))
                continue;
            // The process it was started as has ended in failure without showing a window: no
            // window will come. (A launcher that hands the start to a running server ends well.)
            if (list.isEmpty()) {
                if (const std::optional<int> status = failedStart(id, running.value(id))) {
                    if (exited)
                        exited->insert(id, *status);
                    continue;
                }
            }
            if (!list.isEmpty() && list.size() == before)
                unchanged[id] += pollInterval();
            else
                unchanged[id] = Duration::zero();
            // It shows what it brings up by itself; the missing windows are asked for next.
            if (unchanged.value(id) >= kWindowCountSettled)
                continue;
            still.append(id);
        }
        pending = still;
    }
    for (const QString& id : pending)
        qCWarning(lcRestore) << id << "showed" << liveByApp.value(id).size() << "of"
                             << expected.value(id) << "windows within the launch time-out";
    co_return liveByApp;
}

std::optional<int> RestoreCoordinator::failedStart(const QString& bundleID, const RunningApp& app) const {
    const std::optional<int> status = launch().exitStatus(app.pid);
    if (!status || *status == 0)
        return std::nullopt;
    qCWarning(lcRestore).nospace() << bundleID << " did not start: its process " << app.pid
                                   << " ended with exit status " << *status;
    return status;
}

QCoro::Task<void> RestoreCoordinator::waitForProfileAppWindows(const QList<WindowLayout>& windows,
                                                               const RunningApps& running,
                                                               const QSet<QString>& launched, Clock::Instant since,
                                                               RestoreReport& report) {
    QSet<QString> withSavedWindows;
    for (const WindowLayout& window : windows)
        withSavedWindows.insert(window.bundleID);
    QHash<QString, qsizetype> pending; // bundle identifier -> its place in the report
    for (qsizetype i = 0; i < report.apps.size(); ++i) {
        const RestoreReport::AppResult& app = report.apps.at(i);
        if (app.outcome == AppLaunchOutcome::launched && launched.contains(app.bundleID)
            && !withSavedWindows.contains(app.bundleID) && running.contains(app.bundleID))
            pending.insert(app.bundleID, i);
    }
    const Clock::Instant deadline = since + launchTimeout();
    bool told = false;
    while (!pending.isEmpty()) {
        for (auto it = pending.begin(); it != pending.end();) {
            const RunningApp app = running.value(it.key());
            if (!appWindows(app).isEmpty()) {
                it = pending.erase(it);
            } else if (failedStart(it.key(), app)) {
                report.apps[it.value()].outcome = AppLaunchOutcome::couldNotStart;
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        if (pending.isEmpty() || m_settings.clock->monotonicNow() >= deadline)
            break;
        if (!told)
            progress(RestoreStep::waitingForWindows());
        told = true;
        co_await sleep(pollInterval());
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        report.apps[it.value()].outcome = AppLaunchOutcome::showedNoWindow;
        qCWarning(lcRestore) << it.key() << "was launched but showed no window within the launch time-out";
    }
}

QCoro::Task<void> RestoreCoordinator::reopenWindowlessApps(const QList<WindowLayout>& windows, LiveByApp& liveByApp,
                                                           const RunningApps& running,
                                                           const QSet<QString>& launched) {
    QStringList ids = bundleIDsOf(windows, isPlain);
    std::sort(ids.begin(), ids.end());
    for (const QString& id : ids) {
        if (launched.contains(id) || !running.contains(id) || !liveByApp.value(id).isEmpty())
            continue;
        const RunningApp app = running.value(id);
        // A reopen request: document-based applications answer it with a new window.
        co_await launch().openApp(id);
        Duration paused{0};
        while (true) {
            const QList<LiveWindow> list = appWindows(app);
            if (!list.isEmpty()) {
                liveByApp.insert(id, list);
                break;
            }
            if (paused >= launchTimeout())
                break;
            co_await sleep(pollInterval());
            paused += pollInterval();
        }
    }
}

QCoro::Task<void> RestoreCoordinator::openMissingWindows(const QList<WindowLayout>& windows, LiveByApp& liveByApp,
                                                         const RunningApps& running, const ReopenRecord& record) {
    // Per application: its plain saved windows still without a window (nothing else of the
    // restore opens them), and the saved windows that compete with them for a free one.
    QHash<QString, int> plain;
    QHash<QString, int> needing;
    for (int position = 0; position < windows.size(); ++position) {
        const WindowLayout& window = windows.at(position);
        if (record.assigned.contains(position))
            continue;
        if (isPlain(window)) {
            plain[window.bundleID] += 1;
            needing[window.bundleID] += 1;
        } else if (record.fallback.contains(position)) {
            needing[window.bundleID] += 1;
        }
    }
    WindowIdentitySet taken = m_settings.takenWindows;
    for (const LiveWindow& window : record.assigned)
        taken.insert(WindowIdentity::of(window));
    QStringList ids = plain.keys();
    std::sort(ids.begin(), ids.end());

    QHash<QString, qsizetype> wanted;
    for (const QString& id : ids) {
        const auto app = running.constFind(id);
        const QList<LiveWindow> live = liveByApp.value(id);
        // An application that shows no window at all was given its chance to open one already.
        if (app == running.cend() || live.isEmpty())
            continue;
        // Windows that show a document stand for saved windows with documents.
        const auto free = std::count_if(live.begin(), live.end(), [&](const LiveWindow& w) {
            return !w.document && !taken.contains(WindowIdentity::of(w));
        });
        const int missing = std::min(plain.value(id), needing.value(id) - int(free));
        if (missing <= 0)
            continue;
        qCDebug(lcRestore) << "Asking" << id << "for" << missing << "more windows";
        m_askedFor[id] += missing;
        for (int i = 0; i < missing; ++i)
            co_await launch().openNewWindow(id);
        wanted.insert(id, live.size() + missing);
    }

    QStringList pending = wanted.keys();
    std::sort(pending.begin(), pending.end());
    const int looks = pauseCount(launchTimeout(), pollInterval());
    for (int look = 0; look < looks && !pending.isEmpty(); ++look) {
        co_await sleep(pollInterval());
        QStringList still;
        for (const QString& id : pending) {
            const QList<LiveWindow> list = appWindows(running.value(id));
            liveByApp.insert(id, list);
            if (list.size() < wanted.value(id))
                still.append(id);
        }
        pending = still;
    }
    for (const QString& id : pending)
        qCWarning(lcRestore) << id << "did not open the windows asked for: it shows"
                             << liveByApp.value(id).size() << "of" << wanted.value(id);
}

// ---------------------------------------------------------------------------------------------
// Documents

std::optional<QUrl> RestoreCoordinator::documentURL(const QString& document) {
    const QUrl url(document, QUrl::StrictMode);
    // Only absolute URLs: a text without a scheme would be read as a path (or, from the
    // store or from sync, as anything at all).
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!path.startsWith(QLatin1Char('/')))
            return std::nullopt;
    }
    return url;
}

QCoro::Task<ReopenRecord> RestoreCoordinator::openDocuments(const QList<WindowLayout>& windows, LiveByApp& liveByApp,
                                                            const RunningApps& running) {
    ReopenRecord record;
    // Only a saved window with a document and no saved content can be reopened here: without one,
    // there is nothing to match the live windows for.
    if (std::none_of(windows.cbegin(), windows.cend(),
                     [](const WindowLayout& window) { return window.document && !window.state; }))
        co_return record;
    const WindowMatcher::Result matched = WindowMatcher::match(windows, gatherLive(liveByApp));

    QMap<QString, QList<QUrl>> urlsByApp; // ascending bundle identifier
    int total = 0;
    for (const int position : matched.unmatched) {
        const WindowLayout& window = windows.at(position);
        if (window.state || !running.contains(window.bundleID) || !window.document)
            continue;
        const std::optional<QUrl> url = documentURL(*window.document);
        if (!url)
            continue;
        if (url->isLocalFile() && !QFileInfo::exists(url->toLocalFile())) {
            record.missingDocuments.insert(position);
            continue;
        }
        record.reopened.insert(position);
        urlsByApp[window.bundleID].append(*url);
        ++total;
    }
    if (urlsByApp.isEmpty())
        co_return record;

    progress(RestoreStep::reopening(total));
    for (auto it = urlsByApp.cbegin(); it != urlsByApp.cend(); ++it) {
        try {
            co_await launch().open(it.value(), it.key());
        } catch (...) {
            // Its documents simply do not show up; the wait below ends at its limit.
        }
    }

    QMap<QString, QSet<QString>> expectedDocuments;
    for (const int position : record.reopened) {
        const WindowLayout& window = windows.at(position);
        expectedDocuments[window.bundleID].insert(*window.document);
    }

    const int pauses = pauseCount(launchTimeout(), pollInterval());
    for (int look = 0;; ++look) {
        bool allShown = true;
        for (auto it = expectedDocuments.cbegin(); it != expectedDocuments.cend(); ++it) {
            const auto app = running.constFind(it.key());
            if (app == running.cend())
                continue;
            const QList<LiveWindow> list = windowsOf(*app);
            liveByApp.insert(it.key(), list);
            QSet<QString> shown;
            for (const LiveWindow& window : list) {
                if (window.document)
                    shown.insert(*window.document);
            }
            if (!shown.contains(it.value()))
                allShown = false;
        }
        if (allShown || look >= pauses)
            break;
        co_await sleep(pollInterval());
    }
    co_return record;
}

// ---------------------------------------------------------------------------------------------
// Saved content

int RestoreCoordinator::validCaptureCount(const QHash<int, WindowState>& captured, int liveCount) {
    int valid = 0;
    for (auto it = captured.cbegin(); it != captured.cend(); ++it) {
        if (it.key() >= 0 && it.key() < liveCount)
            ++valid;
    }
    return valid;
}

RestoreCoordinator::ContentAssignment RestoreCoordinator::assignByContent(const QList<int>& positions,
                                                                          const QList<WindowLayout>& windows,
                                                                          const QHash<int, WindowState>& captured,
                                                                          const QList<LiveWindow>& live) {
    // Candidates are examined in ascending live position, so equal scores always resolve the
    // same way. Keys the provider gave that are not positions in `live` name no window.
    QList<int> keys;
    for (auto it = captured.cbegin(); it != captured.cend(); ++it) {
        if (it.key() >= 0 && it.key() < live.size())
            keys.append(it.key());
    }
    std::sort(keys.begin(), keys.end());

    ContentAssignment result;
    QSet<int> used;
    for (const int position : positions) {
        if (position < 0 || position >= windows.size() || !windows.at(position).state)
            continue;
        const WindowState& saved = *windows.at(position).state;
        const QString& savedTitle = windows.at(position).title;
        std::optional<int> best;
        double bestScore = 0;
        bool bestHasTitle = false;
        for (const int key : keys) {
            if (used.contains(key))
                continue;
            const double score = captured.find(key)->similarity(saved);
            if (score < WindowMatcher::minimumScore)
                continue;
            // Among windows that show the same content (three terminals in one folder), the one
            // with the saved title is this window; without that, the first in live order.
            const bool hasTitle = !savedTitle.isEmpty() && live.at(key).title == savedTitle;
            if (!best || score > bestScore || (score == bestScore && hasTitle && !bestHasTitle)) {
                best = key;
                bestScore = score;
                bestHasTitle = hasTitle;
            }
        }
        if (!best) {
            result.unassigned.append(position);
            continue;
        }
        used.insert(*best);
        result.assigned.insert(position, live.at(*best));
    }
    return result;
}

QCoro::Task<QList<LiveWindow>> RestoreCoordinator::liveWindows(RunningApp app, bool waitIfEmpty,
                                                               std::optional<QList<LiveWindow>> known) {
    const QList<LiveWindow> list = known ? *known : windowsOf(app);
    if (!list.isEmpty() || !waitIfEmpty)
        co_return list;
    const int pauses = pauseCount(kHiddenFirstWindowWait, kContentPoll);
    for (int attempt = 0; attempt <= pauses; ++attempt) {
        const QList<LiveWindow> now = windowsOf(app);
        if (!now.isEmpty())
            co_return now;
        if (attempt < pauses)
            co_await sleep(kContentPoll);
    }
    co_return QList<LiveWindow>();
}

QCoro::Task<void> RestoreCoordinator::restoreAppStates(const QList<WindowLayout>& windows, LiveByApp& liveByApp,
                                                       const RunningApps& running, ReopenRecord& record,
                                                       const QSet<QString>& toStart) {
    QMap<QString, QList<int>> groups; // ascending bundle identifier, positions ascending
    for (int position = 0; position < windows.size(); ++position) {
        if (windows.at(position).state)
            groups[windows.at(position).bundleID].append(position);
    }

    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QString& id = group.key();
        const QList<int>& positions = group.value();
        const auto found = running.constFind(id);
        const bool starting = found == running.cend() && toStart.contains(id);
        if (found == running.cend() && !starting)
            continue;
        std::shared_ptr<AppStateProvider> handler;
        for (const auto& candidate : m_settings.stateProviders) {
            if (candidate && candidate->handles(id)) {
                handler = candidate;
                break;
            }
        }
        if (!handler)
            continue;

        QList<LiveWindow> live;
        // The application's windows as last listed, and whether a reopen may have added some.
        QList<LiveWindow> listed;
        bool openedAny = false;
        QList<int> unassigned = positions;
        if (!starting) {
            const RunningApp app = *found;
            std::optional<QList<LiveWindow>> known;
            if (liveByApp.contains(id))
                known = liveByApp.value(id);
            // Only an application that was hidden when the restore began gets time to show its
            // first window again.
            live = co_await liveWindows(app, app.isHidden, known);
            listed = live;
            // Windows paired earlier keep their saved windows; the others share the rest.
            WindowIdentitySet taken;
            for (auto it = record.assigned.cbegin(); it != record.assigned.cend(); ++it)
                taken.insert(WindowIdentity::of(it.value()));
            live.removeIf([&](const LiveWindow& w) { return taken.contains(WindowIdentity::of(w)); });
            QList<int> open;
            for (const int position : positions) {
                if (!record.assigned.contains(position))
                    open.append(position);
            }
            if (open.isEmpty()) {
                liveByApp.insert(id, listed);
                continue;
            }
            const QHash<int, WindowState> captured = co_await handler->capture(id, live);

            // Completeness counts only answers that name one of the listed windows.
            if (handler->everyWindowHasState() && validCaptureCount(captured, int(live.size())) < live.size()) {
                for (const int position : open)
                    record.fallback.insert(position);
                continue;
            }

            const ContentAssignment assignment = assignByContent(open, windows, captured, live);
            for (auto it = assignment.assigned.cbegin(); it != assignment.assigned.cend(); ++it)
                record.assigned.insert(it.key(), it.value());
            unassigned = assignment.unassigned;
        }

        if (!unassigned.isEmpty()) {
            progress(RestoreStep::reopening(int(unassigned.size())));
            // Every window of the application that is there now, whatever its process: a
            // reopened content may show up under another one (a terminal per folder).
            const WindowIdentitySet before = identitiesOf(windowsOfBundle(id));
            QList<int> opened;
            for (const int position : unassigned) {
                const std::optional<WindowState>& state = windows.at(position).state;
                if (!state)
                    continue;
                try {
                    co_await handler->reopen(*state, id);
                } catch (...) {
                    continue;
                }
                record.reopened.insert(position);
                opened.append(position);
            }
            openedAny = !opened.isEmpty();
            // All reopened at once, then waited for together: one slow window does not hold
            // back the opening of the others.
            const QList<LiveWindow> fresh = co_await waitForNewWindows(id, before, int(opened.size()));
            if (!fresh.isEmpty()) {
                // Each new window goes to the saved window whose content it shows; the rest in
                // the order they were opened.
                const QHash<int, WindowState> shown = co_await handler->capture(id, fresh);
                const ContentAssignment byContent = assignByContent(opened, windows, shown, fresh);
                WindowIdentitySet used;
                for (auto it = byContent.assigned.cbegin(); it != byContent.assigned.cend(); ++it) {
                    record.assigned.insert(it.key(), it.value());
                    used.insert(WindowIdentity::of(it.value()));
                }
                qsizetype next = 0;
                for (const int position : byContent.unassigned) {
                    while (next < fresh.size() && used.contains(WindowIdentity::of(fresh.at(next))))
                        ++next;
                    if (next >= fresh.size())
                        break;
                    record.assigned.insert(position, fresh.at(next++));
                }
            }
        }

        if (starting) {
            for (const RunningApp& app : launch().runningApps()) {
                if (app.bundleID == id) {
                    record.started.insert(id, app);
                    break;
                }
            }
            if (record.started.contains(id))
                liveByApp.insert(id, appWindows(record.started.value(id)));
            continue;
        }
        liveByApp.insert(id, openedAny ? appWindows(*found) : listed);
    }
}

// ---------------------------------------------------------------------------------------------
// Matching

WindowMatches RestoreCoordinator::matchWindows(const QList<WindowLayout>& windows, const LiveByApp& liveByApp,
                                               const WindowMatches& assigned, const QSet<int>& fallback) const {
    WindowIdentitySet taken;
    for (const LiveWindow& window : assigned)
        taken.insert(WindowIdentity::of(window));

    // Saved windows with content a provider handles belong to the content step, unless it
    // handed them back; those already paired are taken.
    QList<int> positions;
    QList<WindowLayout> chosen;
    for (int position = 0; position < windows.size(); ++position) {
        const WindowLayout& window = windows.at(position);
        if (assigned.contains(position) || (window.state && provider(window.bundleID) && !fallback.contains(position)))
            continue;
        positions.append(position);
        chosen.append(window);
    }

    WindowMatches result;
    taken.unite(m_settings.takenWindows);
    const WindowMatcher::Result matched = WindowMatcher::match(chosen, gatherLive(liveByApp, taken));
    for (const WindowMatcher::Match& match : matched.matches)
        result.insert(positions.at(match.savedIndex), match.window);
    for (auto it = assigned.cbegin(); it != assigned.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

QCoro::Task<QList<LiveWindow>> RestoreCoordinator::waitForNewWindows(QString bundleID, WindowIdentitySet excluding,
                                                                     int count) {
    QList<LiveWindow> fresh;
    if (count <= 0)
        co_return fresh;
    const int pauses = pauseCount(stateOpenTimeout(), kContentPoll);
    for (int attempt = 0; attempt <= pauses; ++attempt) {
        fresh.clear();
        for (const LiveWindow& window : windowsOfBundle(bundleID)) {
            if (!excluding.contains(WindowIdentity::of(window)) && fresh.size() < count)
                fresh.append(window);
        }
        if (fresh.size() >= count)
            break;
        if (attempt < pauses)
            co_await sleep(kContentPoll);
    }
    if (fresh.size() < count)
        qCWarning(lcRestore) << bundleID << "showed" << fresh.size() << "of the" << count
                             << "windows its reopened content was to open";
    co_return fresh;
}

} // namespace zenspan
