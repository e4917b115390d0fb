#pragma once

#include "services/WindowIdentity.h"
#include "model/CloseOtherApps.h"
#include "model/DisplayResolution.h"
#include "model/WindowLayout.h"
#include "model/WindowState.h"
#include "restore/RestoreInput.h"
#include "restore/RestoreReport.h"
#include "restore/RestoreStep.h"
#include "services/LaunchService.h"
#include "services/LiveWindow.h"
#include "support/Clock.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

class AppStateProvider;
class DisplayService;
class WindowService;

// The values the steps of one restore hand each other (they live only inside restore()).
//
// `running`: bundle identifier -> the running application (first instance per identifier),
// plus every application launched by this restore.
using RunningApps = QHash<QString, RunningApp>;
// `liveByApp`: bundle identifier -> that application's live windows, native tabs listed one
// by one. Applications that do not run have no entry.
using LiveByApp = QHash<QString, QList<LiveWindow>>;
// `matches`: saved position -> the live window that stands for that saved window.
using WindowMatches = QMap<int, LiveWindow>;

// What the documents and content steps reopened and decided, for matching and placing.
struct ReopenRecord {
    // Saved positions whose document or content this restore reopened.
    QSet<int> reopened;
    // Saved positions whose document is a file URL with no file at its path.
    QSet<int> missingDocuments;
    // Saved position -> the live window the content step chose for it.
    WindowMatches assigned;
    // Saved positions with provider-handled content that still take part in ordinary matching
    // (their application's content could not be read completely).
    QSet<int> fallback;
    // Applications that did not run and were started by reopening their saved content, as they
    // run now (those that showed a window).
    RunningApps started;

    friend bool operator==(const ReopenRecord&, const ReopenRecord&) = default;
};

// Makes the screen match a list of saved windows: launches or unhides the applications, runs
// their launch profiles, waits for their windows, reopens documents and saved content, matches
// saved windows to live ones, splits native tabs where needed, places, raises and settles the
// windows, and closes or minimizes the windows that do not belong. Made fresh for one
// operation by the workspace controller and used once; GUI thread only.
//
// Every pause goes through `sleep` (on the injected clock), so the user interface keeps
// running while the restore waits for other applications; nothing here ever blocks on them.
class RestoreCoordinator {
public:
    using SleepFunction = std::function<QCoro::Task<void>(Duration)>;
    using ProgressHandler = std::function<void(const RestoreStep&)>;

    // The coordinator's fields, all fixed at creation.
    struct Settings {
        std::shared_ptr<LaunchService> launch;
        std::shared_ptr<WindowService> windows;
        std::shared_ptr<DisplayService> displays;
        bool isAccessibilityTrusted = false;
        // Close the restored applications' windows that match no saved window.
        bool closeOtherWindows = false;
        // Raise the placed windows, back to front.
        bool raisesWindows = true;
        // After raising, activate the application of the front window.
        bool activatesFrontApp = true;
        // Minimize (rather than close) the restored applications' unmatched windows.
        bool minimizeOtherWindows = false;
        // Applications whose unmatched windows are neither closed nor minimized.
        QSet<QString> keepingOtherWindowsOf;
        // Present: close the windows of the applications outside the restore.
        std::optional<CloseOtherApps> closeOtherApps;
        // The limit of each wait for windows.
        Duration launchTimeout = std::chrono::seconds(10);
        // The pause between two looks at an application's windows.
        Duration pollInterval = std::chrono::milliseconds(250);
        // Every pause of the pipeline; defaultSleep(clock) when left empty.
        SleepFunction sleep;
        // Browser, project, Terminal, Finder: the first that handles an application wins.
        QList<std::shared_ptr<AppStateProvider>> stateProviders;
        // How long a reopened saved content is waited for (the larger of 30 s and the launch
        // time-out).
        Duration stateOpenTimeout = std::chrono::seconds(30);
        // Told each step as the restore reaches it; may be empty.
        ProgressHandler progress;
        // The clock behind the default sleep and the short blocking pauses of window work.
        Clock* clock = nullptr;
        // How long after the restore a saved window it did not find is still placed when its
        // application shows it (placeLateWindows).
        Duration lateWindowLimit = std::chrono::minutes(2);
        // Saved position -> the live window an earlier restore paired with that saved window.
        // While that window is still there it stands for the saved window again, before any
        // content or title is compared (two windows with one title never trade places).
        QHash<int, WindowIdentity> pairedWindows;
        // Live windows that stand for saved windows outside this restore (the rest of the
        // workspace when only some of its windows are restored): never given to one of its
        // saved windows.
        WindowIdentitySet takenWindows;
        // The saved displays of every window of the workspace, in saved order, when only some
        // of its windows are restored: each restored window goes to the display the whole
        // layout gives it (as the Layout diagram shows it), never one its own few would.
        QList<DisplayRef> workspaceDisplays;
    };

    // Saved windows a restore did not find although their application runs, and the windows
    // of those applications that were there when it ended (matched or not): what
    // placeLateWindows starts from.
    struct LateWindows {
        QList<WindowLayout> windows;   // the restore's saved windows
        QList<int> positions;          // the saved positions still waiting, ascending
        WindowIdentitySet known;
        // Per application, how many more of its windows may still show for saved windows that
        // already have one: the restore asked the application for windows it did not show in
        // time, and the windows it was bringing up by itself can still come. Such a window
        // stands for a saved window that has its window already, never for a new one.
        QHash<QString, int> standIns;

        bool isEmpty() const { return positions.isEmpty() && standIns.isEmpty(); }
    };
    // A late window that showed up, and how placing it went: for a waiting saved window
    // (`position`), or, with no position, a second window for a saved window that has one.
    struct LatePlacement {
        std::optional<int> position;
        WindowRestoreOutcome outcome;
        LiveWindow window;
    };

    // `settings.clock` is required; `launch`, `windows` and `displays` too.
    explicit RestoreCoordinator(Settings settings);
    ~RestoreCoordinator();
    RestoreCoordinator(const RestoreCoordinator&) = delete;
    RestoreCoordinator& operator=(const RestoreCoordinator&) = delete;

    // Sleeps `d` on `clock`'s continuous clock and returns when the time has passed; a
    // cancelled sleep just returns early.
    static SleepFunction defaultSleep(Clock& clock);

    // --- fields ---
    const Settings& settings() const { return m_settings; }
    LaunchService& launch() const { return *m_settings.launch; }
    WindowService& windows() const { return *m_settings.windows; }
    DisplayService& displays() const { return *m_settings.displays; }
    bool isAccessibilityTrusted() const { return m_settings.isAccessibilityTrusted; }
    bool closeOtherWindows() const { return m_settings.closeOtherWindows; }
    bool raisesWindows() const { return m_settings.raisesWindows; }
    bool activatesFrontApp() const { return m_settings.activatesFrontApp; }
    bool minimizeOtherWindows() const { return m_settings.minimizeOtherWindows; }
    const QSet<QString>& keepingOtherWindowsOf() const { return m_settings.keepingOtherWindowsOf; }
    const std::optional<CloseOtherApps>& closeOtherApps() const { return m_settings.closeOtherApps; }
    Duration launchTimeout() const { return m_settings.launchTimeout; }
    Duration pollInterval() const { return m_settings.pollInterval; }
    Duration stateOpenTimeout() const { return m_settings.stateOpenTimeout; }
    const QList<std::shared_ptr<AppStateProvider>>& stateProviders() const { return m_settings.stateProviders; }
    Clock& clock() const { return *m_settings.clock; }

    // Every pause of the pipeline.
    QCoro::Task<void> sleep(Duration d) const;
    // A request to the window manager (a move, a minimize, a hide) that does not show within
    // this many looks, this far apart, counts as refused.
    static constexpr int kOutcomeLooks = 4;
    static constexpr Duration kBetweenOutcomeLooks = std::chrono::milliseconds(250);
    // Reports a step to the progress handler, if any.
    void progress(const RestoreStep& step) const;

    // --- the pipeline ---
    // Runs every step in its fixed order and returns the report; never fails. `apps` is the
    // switch's restore input (empty for the other operations), `windows` the saved windows.
    QCoro::Task<RestoreReport> restore(QList<RestoreApp> apps, QList<WindowLayout> windows);

    // The restore plan: `apps`, then one entry per saved window (its appName, empty profile),
    // keeping only the first entry per bundle identifier.
    static QList<RestoreApp> plan(const QList<RestoreApp>& apps, const QList<WindowLayout>& windows);

    // The displays connected now that the saved displays of `windows` (this restore's) resolve
    // to, one per window, together with the workspace's other saved displays when given.
    QList<std::optional<DisplayResolution>> resolveDisplays(const QList<WindowLayout>& windows) const;
    // The saved windows the last restore() left waiting for their windows.
    const LateWindows& lateWindows() const { return m_late; }
    // Saved position -> the live window the last restore() (or placeLateWindows) placed there.
    const QHash<int, WindowIdentity>& pairings() const { return m_paired; }
    // The saved windows of `pairedWindows` whose live window is in `liveByApp`, with it.
    WindowMatches earlierPairs(const QList<WindowLayout>& windows, const LiveByApp& liveByApp) const;
    // One look at the applications of the waiting saved windows (the caller looks again, every
    // lateWindowPoll, up to lateWindowLimit after the restore): a window of such an application
    // that was not there before goes to one of its waiting saved windows (the same title first,
    // else the first waiting) and is placed on its saved frame at once, before the user can
    // have moved it. Returns what it placed; those saved windows wait no more. A new window of
    // an application with no waiting saved window but with stand-ins left (LateWindows) is
    // returned without a position and placed nowhere.
    QList<LatePlacement> placeLateWindows();
    // The pause between two looks for late windows.
    static constexpr Duration lateWindowPoll = std::chrono::milliseconds(500);

    // --- launching and launch profiles ---
    struct LaunchResult {
        RunningApps running;
        QSet<QString> launched;
        // Launched applications left to the content step: each saved window of theirs has
        // content whose reopening starts the application (a terminal in its folder), so no
        // plain start was made. Also in `launched`, not in `running`.
        QSet<QString> startedByContent;
    };
    // Unhides running applications, launches missing installed ones (one after another, in
    // plan order, without activating them) and appends one application result per plan entry.
    // An application whose saved windows (in `windows`) all have content that starts it is not
    // started here but by the content step; without saved windows, the same for one whose
    // launch profile only reopens such content.
    QCoro::Task<LaunchResult> launchApps(const QList<RestoreApp>& plan, RestoreReport& report,
                                         const QList<WindowLayout>& windows = {});
    // Opens what the plan's launch profiles name in the applications that run and in those
    // their profile starts (`startedByContent`); returns the number of items opened. An
    // application its profile started is added to `started`, and to `running` once listed.
    QCoro::Task<int> openLaunchProfiles(const QList<RestoreApp>& plan, RunningApps& running,
                                        const QSet<QString>& startedByContent, QSet<QString>& started);

    // --- waiting for windows ---
    // Lists every running application of the saved windows, and waits (at most launchTimeout,
    // one look per pollInterval) for the applications this restore launched to show their
    // expected number of windows; an application that shows at least one window and no more
    // for 2 s is waited for no longer (openMissingWindows asks for the rest).
    // An application whose started process ended with a failure status and no window is
    // waited for no longer; it goes into `exited` (bundle identifier -> exit status) when given.
    QCoro::Task<LiveByApp> waitForWindows(const QList<WindowLayout>& windows, const RunningApps& running,
                                          const QSet<QString>& launched, QHash<QString, int>* exited = nullptr);
    // Waits, until `launchTimeout` after `since`, for the applications this restore launched
    // that have no saved window (started for their launch profile) to show a window: the report
    // says of one whose process ended in failure without a window that it could not start, and
    // of one still without a window at the end that it showed none. Ends as soon as each shows
    // a window or is given up.
    QCoro::Task<void> waitForProfileAppWindows(const QList<WindowLayout>& windows, const RunningApps& running,
                                               const QSet<QString>& launched, Clock::Instant since,
                                               RestoreReport& report);
    // The exit status of the process `app` was started as, when it ended in failure while the
    // application shows no window (no window will come); logged.
    std::optional<int> failedStart(const QString& bundleID, const RunningApp& app) const;
    // Asks each already running application of the plain saved windows that shows no window to
    // reopen, one after another, and waits up to launchTimeout for its first window.
    QCoro::Task<void> reopenWindowlessApps(const QList<WindowLayout>& windows, LiveByApp& liveByApp,
                                           const RunningApps& running, const QSet<QString>& launched);
    // Asks each running application that shows at least one window, but fewer free ones than
    // it has plain saved windows still without a window, for the missing ones: one start of
    // its desktop entry per window (nothing else of the restore opens plain windows:
    // applications here do not bring back their earlier windows), then waits up to
    // launchTimeout for them. A window is not free when it shows a document, when `record`
    // assigned it to a saved window (its content, or an earlier pairing), or when it stands for
    // a saved window outside this restore (takenWindows); saved windows whose content is
    // matched like plain ones (`record.fallback`) need a free window too.
    QCoro::Task<void> openMissingWindows(const QList<WindowLayout>& windows, LiveByApp& liveByApp,
                                         const RunningApps& running, const ReopenRecord& record = {});

    // --- documents ---
    // Reopens the documents of saved windows that no live window shows, and finds the missing
    // ones. Starts the record (reopened, missingDocuments).
    QCoro::Task<ReopenRecord> openDocuments(const QList<WindowLayout>& windows, LiveByApp& liveByApp,
                                            const RunningApps& running);
    // The URL handed to an application for a saved document, or none when the text is not a
    // URL we may hand on: it must have a scheme, and a file URL an absolute path (so that
    // nothing can ever read as a command-line option).
    static std::optional<QUrl> documentURL(const QString& document);

    // --- saved content ---
    // Pairs saved windows with content to live windows that show it, reopens the rest through
    // the content providers and waits for the new windows; completes the record (assigned,
    // fallback, reopened, started). The applications in `toStart` do not run yet: every saved
    // window of theirs is reopened, which starts them.
    QCoro::Task<void> restoreAppStates(const QList<WindowLayout>& windows, LiveByApp& liveByApp,
                                       const RunningApps& running, ReopenRecord& record,
                                       const QSet<QString>& toStart = {});
    // `known` when given, else the application's windows read now; for `waitIfEmpty` an empty
    // list is read again up to 12 times, 0.25 s apart.
    QCoro::Task<QList<LiveWindow>> liveWindows(RunningApp app, bool waitIfEmpty,
                                               std::optional<QList<LiveWindow>> known = std::nullopt);
    struct ContentAssignment {
        WindowMatches assigned;   // saved position -> live window
        QList<int> unassigned;    // saved positions, in the order given
    };
    // One application: each saved position (in order) takes the unused live window whose
    // captured content is most similar (at least 0.5). Captured keys that are not positions in
    // `live` are ignored.
    static ContentAssignment assignByContent(const QList<int>& positions, const QList<WindowLayout>& windows,
                                             const QHash<int, WindowState>& captured,
                                             const QList<LiveWindow>& live);
    // The number of keys of `captured` that are positions in a list of `liveCount` windows.
    static int validCaptureCount(const QHash<int, WindowState>& captured, int liveCount);

    // --- matching ---
    // Matches the saved windows to the live ones, leaving out saved windows with provider
    // content (unless in `fallback`) and live windows already `assigned`; the assigned pairs
    // are written over the result.
    WindowMatches matchWindows(const QList<WindowLayout>& windows, const LiveByApp& liveByApp,
                               const WindowMatches& assigned, const QSet<int>& fallback) const;
    // The windows of application `bundleID` (of any of its processes) whose identities are not
    // in `excluding`, looked for 0.25 s apart until there are `count` of them or
    // stateOpenTimeout has passed; in list order, at most `count`.
    QCoro::Task<QList<LiveWindow>> waitForNewWindows(QString bundleID, WindowIdentitySet excluding, int count);

    // The application's windows with native tabs listed one by one (empty when it no longer
    // runs).
    QList<LiveWindow> windowsOf(const RunningApp& app) const;
    // windowsOf(app); when its process shows none, the windows of the running application with
    // the same identifier under another process (the process launched was a launcher that
    // handed the request to a running server, as gnome-terminal does).
    QList<LiveWindow> appWindows(const RunningApp& app) const;
    // The windows of every running process of the application `bundleID`.
    QList<LiveWindow> windowsOfBundle(const QString& bundleID) const;
    // The entry of `running` with process id `pid`, or none.
    static std::optional<RunningApp> runningWithPid(const RunningApps& running, qint32 pid);
    // The first content provider that handles `bundleID`, or none.
    AppStateProvider* provider(const QString& bundleID) const;

    // --- steps of the placing components (native tabs, placing, other windows) ---
    // The pipeline calls these five in this order. They are not defined in
    // RestoreCoordinator.cpp: each is defined in its component's own source file, over the
    // fields and helpers above (separateTabs in NativeTabs.cpp, placeWindows and settleWindows
    // and checkPlacedWindows in WindowPlacement.cpp, handleOtherWindows in OtherWindows.cpp).
    // Moves matched tabs that must stand alone into windows of their own, re-reads the affected
    // applications into `liveByApp`, finds each window paired by its content again by window
    // identity in the fresh list (a window it cannot find goes back to ordinary matching) and
    // matches again; returns the matches placing uses (the given ones when nothing was split).
    QCoro::Task<WindowMatches> separateTabs(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                            LiveByApp& liveByApp, const RunningApps& running,
                                            ReopenRecord& record);
    // Places (and raises) the matched windows; one window result per saved window, in order.
    QCoro::Task<QList<RestoreReport::WindowResult>> placeWindows(const QList<WindowLayout>& windows,
                                                                 const WindowMatches& matches,
                                                                 const RunningApps& running,
                                                                 const QSet<int>& reopened,
                                                                 const QSet<int>& missingDocuments);
    // Puts back the launched applications' matched windows that moved since placing.
    QCoro::Task<void> settleWindows(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                    const QSet<QString>& launched, const RunningApps& running);
    // Looks where the placed windows are now: one that is not at its frame, or still
    // minimized, gets the outcome failed(moveRefused) in `results`.
    QCoro::Task<void> checkPlacedWindows(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                         const RunningApps& running, QList<RestoreReport::WindowResult>& results);
    // Closes or minimizes the windows that do not belong; sets the report's closed and
    // minimized counts.
    QCoro::Task<void> handleOtherWindows(const QList<WindowLayout>& windows, const LiveByApp& liveByApp,
                                         const WindowMatches& matches, const QList<RestoreApp>& plan,
                                         RestoreReport& report);

private:
    Settings m_settings;
    LateWindows m_late;
    QHash<int, WindowIdentity> m_paired;
    // Per application, the windows the last restore() asked it for.
    QHash<QString, int> m_askedFor;
};

} // namespace zenspan
