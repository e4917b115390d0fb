/*
 * Assembles the application and runs its windows. start() makes the object, build() creates
 * services, state, store and background components, each after the ones it needs, and
 * buildScenes() then puts the tray item and the windows over them. A failure in build() comes back
 * as text before any window is made. Windows and components use each other through plain
 * references, so the destructor takes them down in a fixed order, windows first. Windows that the
 * user can close are held in guarded pointers that turn null when the window deletes itself; the
 * open functions use this to choose between raising a window and making one.
 */
#include "app/ZenspanApp.h"

#include "widgets/ApplicationChooser.h"

#include "app/AppDelegate.h"
#include "app/AppHotkeys.h"
#include "app/HotkeyScreens.h"
#include "widgets/AppIconView.h"
#include "app/ApplicationActivation.h"
#include "app/GeneralSettingsView.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/WindowPlacement.h"
#include "app/LiveBackings.h"
#include "app/MainWindow.h"
#include "automation/AutomationService.h"
#include "app/MenuBarIcon.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "app/SettingsView.h"
#include "screens/StatisticsView.h"
#include "services/AppVolumeService.h"
#include "services/OwnApplication.h"
#include "statistics/ActivityRecorder.h"
#include "app/StartupMessages.h"
#include "screens/SyncSettingsView.h"
#include "sync/SyncService.h"
#include "workspace/AutoSaveService.h"
#include "workspace/ThumbnailMatching.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "model/UserDefaults.h"
#include "platform/WindowServer.h"
#include "platform/linux/LibsecretStore.h"
#include "workspace/ControllerRestoreServices.h"
#include "workspace/WorkspaceController.h"
#include "services/BringAppToFront.h"
#include "services/DisplayWatcher.h"
#include "services/PermissionService.h"
#include "support/Clock.h"
#include "support/Localization.h"
#include "platform/linux/KnownApplications.h"
#include "screens/MessageAlert.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QFileInfo>
#include <QStandardPaths>
#include <QEvent>
#include "services/Updater.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace zenspan {

namespace {

// Follows the main window: regular while its content is on screen, accessory once it is gone.
class MainWindowPresence final : public QObject {
public:
    // The window becomes the parent, so this watcher lives as long as the window and nobody else
    // has to keep it. `activation` is held by reference and must outlive the window.
    MainWindowPresence(QWidget* window, ApplicationActivation& activation)
        : QObject(window), m_activation(activation) {
        window->installEventFilter(this);
    }
    // Covers a window that is deleted without a close event, as in ~ZenspanApp(). After an
    // ordinary close it sets the same policy a second time.
    ~MainWindowPresence() override { m_activation.setActivationPolicy(ActivationPolicy::Accessory); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            m_activation.setActivationPolicy(ActivationPolicy::Regular);
            bringAppToFront();
        } else if (event->type() == QEvent::Close) { // minimizing keeps it regular
            m_activation.setActivationPolicy(ActivationPolicy::Accessory);
        }
        // False passes the event on: this filter only watches, and the window still has to handle
        // its own showing and closing.
        return false;
    }

private:
    ApplicationActivation& m_activation;
};

// show() alone leaves a minimized window minimized, hence showNormal() after it. raise() changes
// the stacking order and activateWindow() asks for the keyboard focus; neither does the other's
// work.
void bringForward(QWidget* window) {
    window->show();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

const QString& ZenspanApp::websiteAddress() {
    static const QString address = QStringLiteral("https://zenspan.app");
    return address;
}

const std::optional<QUrl>& ZenspanApp::websiteURL() {
    // The lambda runs once, on the first call, and its result is kept. Validity alone isn't
    // enough: a bare host name without a scheme parses as a valid relative URL whose text is all
    // path, so an empty scheme or host is refused too.
    static const std::optional<QUrl> url = []() -> std::optional<QUrl> {
        const QUrl parsed(websiteAddress(), QUrl::StrictMode);
        if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
            return std::nullopt;
        return parsed;
    }();
    return url;
}

// Takes the list and the browser's presence from the caller, so the choice itself depends only on
// these, on which files exist and on the fixed web address. The order of `readmes` is the order of
// preference, and a local file wins even when there is a browser.
std::optional<QUrl> ZenspanApp::helpURL(const QStringList& readmes, bool hasBrowser) {
    for (const QString& path : readmes) {
        // isFile() refuses a folder of that name as well as a missing path. The path is made
        // absolute because a file URL can't stand for one relative to the working folder.
        if (QFileInfo(path).isFile())
            return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    if (hasBrowser && websiteURL())
        return *websiteURL();
    return std::nullopt;
}

QStringList ZenspanApp::readmeCandidates() {
    QStringList paths;
    // locate() gives an empty string when nothing is found, so this entry is added only for a file
    // that is there. The two paths after it are added unchecked; helpURL() tests each.
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("doc/zenspan/README.md"));
    if (!installed.isEmpty())
        paths.append(installed);
    // Both paths start from the program's own folder, not the working folder. A program in
    // /opt/zenspan/bin looks in /opt/zenspan/share/doc/zenspan, and one run from /work/build finds
    // /work/README.md through the second path.
    const QString program = QCoreApplication::applicationDirPath();
    paths.append(program + QStringLiteral("/../share/doc/zenspan/README.md"));
    paths.append(program + QStringLiteral("/../README.md"));
    return paths;
}

// Needs the QApplication to exist already, because the fallback makes a QPixmap. An installed file
// that gives a null icon is passed over in the same way as a missing one.
QIcon ZenspanApp::applicationIcon() {
    // The file the installation puts in place, found directly: asking the icon theme for it
    // reads every folder of the theme.
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("icons/hicolor/scalable/apps/zenspan.svg"));
    if (!installed.isEmpty()) {
        const QIcon icon(installed);
        if (!icon.isNull())
            return icon;
    }
    return QIcon(QPixmap::fromImage(MenuBarIcon::assetImage()));
}

QString ZenspanApp::shortVersion() { return QStringLiteral(ZENSPAN_VERSION); }
QString ZenspanApp::buildVersion() { return QStringLiteral("1"); }

ZenspanApp::ZenspanApp(Options options) : m_options(std::move(options)) {
    setObjectName(QStringLiteral("zenspanApp"));
}

// The constructor is private, so the object is made with new and not make_unique. Returning the
// failure destroys the partly built object, which the destructor allows for. buildScenes() comes
// only after build() has succeeded, because it dereferences the components made there.
std::variant<std::unique_ptr<ZenspanApp>, QString> ZenspanApp::start(Options options) {
    std::unique_ptr<ZenspanApp> app(new ZenspanApp(std::move(options)));
    QString failure;
    if (!app->build(&failure))
        return failure;
    app->buildScenes();
    return app;
}

// Writes `failure` only when it returns false, which happens in two places: no display and no
// store. A clock, defaults or backings given in the options replace the live ones, while the order
// of the steps stays the same. The clock and the defaults are kept as plain pointers, so whoever
// passes them in must keep them alive longer than this object.
bool ZenspanApp::build(QString* failure) {
    m_clock = m_options.clock ? m_options.clock : &SystemClock::shared();
    m_defaults = m_options.defaults ? m_options.defaults : &UserDefaults::standard();
    if (m_options.platform) {
        m_platform = *m_options.platform;
    } else {
        // Kept as a member because m_platform is filled from it and used until the end. It is
        // declared before the components, so it is destroyed after them.
        m_liveBackings = LiveBackings::make(*m_clock);
        if (!m_liveBackings) {
            *failure = localized("Zenspan can't reach the X11 display.");
            return false;
        }
        m_platform = m_liveBackings->platform();
    }
    // Backings that bring their own clock keep it; others get the one chosen above, so that the
    // services and the components below go by the same time.
    if (!m_platform.clock)
        m_platform.clock = m_clock;
    // One setting for the whole class of icon views, so it is made before any window exists. The
    // destructor clears it once the windows are gone.
    AppIconView::setWorkspace(m_platform.workspace);

    // (1) The quit delegate: every way to quit goes through it.
    m_delegate = new AppDelegate(this);

    // (2) Every platform service and content provider.
    m_dependencies = AppDependencies::live(m_platform);

    // (3) The application state, trusting what the permission service says at each ask.
    AppDependencies* dependencies = m_dependencies.get();
    // The lambda holds a plain pointer to the dependencies. It stays good because the destructor
    // resets m_appState before m_dependencies.
    m_appState = std::make_unique<AppState>([dependencies] { return dependencies->permissions().isTrusted(); },
                                            *m_defaults);

    // (4) The controller, with the window-picture refresh over this desktop's window server.
    m_controller = std::make_unique<WorkspaceController>(*m_dependencies, *m_appState, *m_clock);
    // Backings may come without a window server. The controller is then given no picture refresh,
    // and the start-up goes on.
    if (m_platform.windowServer)
        m_controller->setPictureRefresh(
            ThumbnailMatching::pictureRefresh(ThumbnailMatching::Platform{m_platform.windowServer, m_platform.workspace}));

    // (5) The hot-key service over the desktop's global hot keys, and the hot-key center.
    m_hotkeys = std::make_unique<AppHotkeys>(m_platform.hotKeys);

    // (6) The store. Failing to open it is the one failure that ends the launch.
    auto container = m_options.storePath.isEmpty() ? makeContainer() : ModelContainer::openAndLoad(m_options.storePath);
    if (!container) {
        *failure = storeOpenFailureMessage(container.error());
        return false;
    }
    // From here on, sync, the display watcher and automation are given this store's main context
    // by reference, and hot keys, Auto Save and the recorder the container itself. m_container
    // therefore has to be released after all of them.
    m_container = std::move(*container);
    // A workspace still active from the last run: its apps play at its volumes again from now,
    // not only from its next Switch.
    if (AppVolumeService* volume = m_dependencies->volume())
        if (const std::optional<QUuid> active = m_appState->activeWorkspaceID())
            if (const Workspace* workspace = m_container->mainContext()->workspace(*active))
                volume->apply(workspace->appVolumes());

    // (7) Sync, which syncs once now when it is on.
    m_sync = std::make_unique<SyncService>(
        *m_container->mainContext(), *m_defaults,
        SyncFiles{m_options.syncDirectory.isEmpty() ? SyncFiles::standardDirectory() : m_options.syncDirectory},
        SyncService::hostDeviceName(), *m_clock);
    // The sync key goes to the user's keyring (before the first pass, which is queued).
    m_sync->setKeyring(std::make_shared<LibsecretStore>());
    // (8) The updater. A Linux build is updated by the package manager: no update controller,
    // so "Check for Updates…" is shown nowhere.
    m_updater = std::make_unique<Updater>();
    // (9) Quitting waits for one last send (at most 5 s) while sync can run.
    QPointer<SyncService> sync = m_sync.get();
    // The delegate is not among the components the destructor resets, so both callbacks hold the
    // service through a guarded pointer: once it is gone, the first answers false and the second
    // finishes without a send.
    m_delegate->setSyncService(m_sync.get(), {[sync] { return sync && sync->canSync(); },
                                              [sync]() -> QCoro::Task<void> {
                                                  // This lambda is a coroutine, and its captures live
                                                  // in the lambda object, not in the coroutine's own
                                                  // frame. `sync` is read only before the co_await;
                                                  // code added after it could not count on the capture
                                                  // still being there.
                                                  if (sync)
                                                      co_await sync->syncBeforeQuit();
                                              }});

    // (10) The display watcher reads the displays into the state, follows screen changes and
    // the keep-awake setting, and sets keep-awake once.
    m_restoreServices = std::make_unique<ControllerRestoreServices>(*m_controller);
    // Screens, and further down workspace and accessibility, are dereferenced without a check, so
    // backings passed in the options must supply them. The window server is different: it is
    // tested for null wherever it is used here. m_restoreServices is made first because the
    // watcher takes it by reference.
    m_displayWatcher = std::make_unique<DisplayWatcher>(*m_appState, m_dependencies->displays(),
                                                        m_dependencies->keepAwake(), *m_platform.screens,
                                                        *m_restoreServices, *m_container->mainContext(), *m_clock);

    // (11) The hot-key wiring plans and registers once; the menu-bar icon hands it the action
    // that opens the main window (see buildScenes).
    m_hotkeys->wire(*m_container, *m_appState, *m_controller);

    // (12) Auto Save with its activity monitor and check loop.
    m_autoSave = std::make_unique<AutoSaveService>(*m_appState, *m_controller, *m_container, *m_platform.workspace,
                                                   *m_platform.accessibility, *m_clock);
    // A write that fails is told in the main window's alert: the window opens for it.
    m_autoSave->onSaveFailed = [self = QPointer<ZenspanApp>(this)] {
        if (self)
            self->openWindow(QStringLiteral("main"));
    };

    // (13) The activity recorder; it ends its session on the quit path, before the final sync
    // reads the store (and once more at the end, for a session begun while that sync ran).
    m_activity = std::make_unique<ActivityRecorder>(
        *m_appState, *m_container,
        ActivityRecorder::Sources{m_platform.workspace, m_platform.session, ownBundleID(), {}}, *m_clock);
    // Both signals have the same type, which lets one list hold them. On a full quit the slot can
    // run twice, so it has to bear a second call. The recorder is the receiver, so resetting it in
    // the destructor also ends both connections.
    for (auto signal : {&AppDelegate::willTerminate, &AppDelegate::replyToApplicationShouldTerminate})
        connect(m_delegate, signal, m_activity.get(), &ActivityRecorder::applicationWillTerminate);
    // (14) The automation service, last: it installs itself as the display watcher's change
    // handler and listens for launches, wake-ups, Wi-Fi joins and the passing minutes.
    AutomationService::Sources automationSources{m_displayWatcher.get(), m_platform.workspace,
                                                 m_dependencies->wifi()};
    m_automation = std::make_unique<AutomationService>(*m_appState, *m_controller, *m_container->mainContext(),
                                                       automationSources, *m_clock);
    // Tied to the live desktop: with backings passed in through the options, nothing is set on the
    // countdown here.
    if (m_liveBackings)
        m_automation->countdown().onShown = &LiveBackings::showOnAllDesktops;
    return true;
}

// Also runs for an object whose build() stopped half-way. Deleting a null pointer and resetting an
// empty one do nothing, so no step has to ask how far the start-up came. m_activation is left to
// the members' own destruction, after this body, because deleting the main window still sets its
// policy.
ZenspanApp::~ZenspanApp() {
    // Windows first: they read the components below.
    delete m_mainWindow.data();
    delete m_settingsWindow.data();
    delete m_statisticsWindow.data();
    delete m_menuBarWindow.data();
    delete m_menuBarIcon;
    // This is a plain pointer, not a guarded one, so it has to be cleared by hand.
    m_menuBarIcon = nullptr;
    // Components in the reverse order of start-up.
    m_automation.reset();
    // The order is written out because the members are not declared in start-up order. Left to the
    // language, m_hotkeys would go first and m_activity before m_automation. A new component needs
    // its own line here, at the place that mirrors its step in build().
    m_activity.reset();
    m_autoSave.reset();
    // Made in step 5, before the store, but wired in step 11 to the container, the state and the
    // controller. It is released at the place of its wiring, while those three still exist.
    m_hotkeys.reset();
    m_displayWatcher.reset();
    m_restoreServices.reset();
    m_sync.reset();
    m_controller.reset();
    m_container.reset();
    m_appState.reset();
    m_dependencies.reset();
    // Done in the body because the live backings, which the pointer may come from, are destroyed
    // only after it.
    AppIconView::setWorkspace(nullptr);
}

MenuBarWindow* ZenspanApp::menuBarWindow() const { return m_menuBarWindow; }
MainWindow* ZenspanApp::mainWindow() const { return m_mainWindow; }
QWidget* ZenspanApp::settingsWindow() const { return m_settingsWindow; }
QWidget* ZenspanApp::statisticsWindow() const { return m_statisticsWindow; }

void ZenspanApp::buildScenes() {
    // Must exist before the first main window is made, since the window's presence watcher keeps a
    // reference to it.
    m_activation = std::make_unique<DesktopApplicationActivation>();
    // Every window shows the application's icon in its title bar and the task bar, and the
    // hints in empty fields read on them.
    QApplication::setWindowIcon(applicationIcon());
    AppStyle::makePlaceholdersReadable();

    // The menu-bar extra: the tray item and its window.
    QPointer<ZenspanApp> self = this;
    auto openMain = [self] {
        if (!self)
            return;
        self->openMainWindow();
        bringAppToFront();
    };
    // The icon hands its open action to this function, which passes it to the hot keys; a hot key
    // thus opens the main window in the same way as the tray item. m_hotkeys has been made and
    // wired in build() by then.
    auto installOpenMain = [self](std::function<void()> open) {
        if (self)
            self->m_hotkeys->setOpenMainWindow(std::move(open));
    };
    m_menuBarIcon = new MenuBarIcon(*m_controller, *m_appState, openMain, installOpenMain, this);
    connect(m_menuBarIcon, &MenuBarIcon::clicked, this, &ZenspanApp::showMenuBarWindow);

    // Made once without a parent and afterwards only shown and hidden, unlike the main, settings
    // and statistics windows, which are made anew after each close. The destructor deletes it.
    m_menuBarWindow = new MenuBarWindow;
    MenuBarView::Actions actions;
    actions.openWindow = [self](const QString& id) {
        if (self)
            self->openWindow(id);
    };
    actions.bringAppToFront = [] { bringAppToFront(); };
    actions.activateApp = [] { bringAppToFront(); };
    actions.openSettings = [self] {
        if (self)
            self->openSettings();
    };
    actions.quit = [self] {
        if (self)
            self->m_delegate->requestQuit();
    };
    // Guarded apart from `self`, because the destructor deletes this window while the application
    // object still exists.
    QPointer<MenuBarWindow> popup = m_menuBarWindow;
    actions.dismiss = [popup] {
        if (popup)
            popup->hide();
    };
    actions.hasStatisticsWindow = [self] { return self && self->hasStatisticsWindow(); };
    // Without a controller both functions stay empty, so the view is given no update action at
    // all. The plain `updater` pointer is good for as long as the view lives: m_updater is
    // released after the destructor's body, where the windows are deleted.
    if (Updater* updater = m_updater.get(); updater->hasController()) {
        actions.checkForUpdates = [updater] { updater->checkForUpdates(); };
        actions.canCheckForUpdates = [updater] { return updater->canCheckForUpdates(); };
    }
    m_menuBarWindow->setView(
        new MenuBarView(*m_appState, *m_controller, *m_container->mainContext(), *m_clock, actions));

    // Only the showing depends on the option and on a tray being present. The icon object is made
    // in either case, because it also supplies the hot keys' open action.
    if (m_options.showTrayIcon && QSystemTrayIcon::isSystemTrayAvailable())
        m_menuBarIcon->show();
    if (m_options.showMainWindow)
        openMainWindow();
    // A damaged settings file or a folder that cannot be written is told once, at launch.
    StartupMessages::showSettingsNotice(*m_defaults);
}

MainWindow* ZenspanApp::openMainWindow() {
    // A window that was closed and deleted has already turned this pointer null, so a set pointer
    // means there is one to raise.
    if (m_mainWindow) {
        bringForward(m_mainWindow);
        return m_mainWindow;
    }
    QPointer<ZenspanApp> self = this;
    MainWindow::Actions actions;
    actions.openWindow = [self](const QString& id) {
        if (self)
            self->openWindow(id);
    };
    actions.openSettings = [self] {
        if (self)
            self->openSettings();
    };
    // The installed applications' chooser, for every screen that adds applications.
    if (!m_chooseApps) {
        // Fills in only an empty m_chooseApps, so a chooser given through setChooseApps() before
        // this point is left in place. Once filled, it also serves main windows opened later.
        m_chooseApps = [](QWidget* parent, std::function<void(QStringList)> done) {
            ApplicationChooser::chooseApplications(localized("Add"), std::move(done), parent);
        };
    }
    actions.chooseApplications = [](QWidget* parent, const QString& prompt,
                                    std::function<void(const QStringList&)> done) {
        ApplicationChooser::chooseApplications(prompt, [done](QStringList ids) { done(ids); }, parent);
    };
    // Differs from the action above only in limiting the chooser to one application. The answer
    // still comes as a list, so both actions have the same shape.
    actions.chooseApplication = [](QWidget* parent, const QString& prompt,
                                   std::function<void(const QStringList&)> done) {
        ApplicationChooser::chooseApplications(prompt, [done](QStringList ids) { done(ids); }, parent,
                                               ApplicationChooser::Selection::one);
    };
    // Adds to `actions`, so it has to run before the struct is given to the MainWindow constructor
    // below.
    HotkeyScreens::fillMainWindowActions(actions, m_hotkeys->center(), *m_container->mainContext(), m_chooseApps);
    auto* window = new MainWindow(*m_appState, *m_controller, *m_container->mainContext(), *m_dependencies,
                                  *m_clock, actions);
    HotkeyScreens::followConflicts(window, m_hotkeys->center());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Zenspan"));
    HoverButtonStyle::installAsDefault(window);
    // The result isn't kept because the window owns it. It has to be made before bringForward():
    // the first Show event is what turns the application regular, and a watcher made later would
    // miss it.
    new MainWindowPresence(window, *m_activation);
    installCommands(window);
    // Set before the window is shown, so that an openMainWindow() reached while it is being shown
    // finds this window and doesn't make a second one.
    m_mainWindow = window;
    bringForward(window);
    return window;
}

// Does nothing for an identifier other than "main" and "statistics". The settings window has no
// identifier here and is opened through openSettings().
void ZenspanApp::openWindow(const QString& identifier) {
    if (identifier == QLatin1String("main")) {
        openMainWindow();
    } else if (identifier == QLatin1String("statistics")) {
        if (m_statisticsWindow) {
            bringForward(m_statisticsWindow);
            return;
        }
        auto* window = new StatisticsView(*m_container->mainContext(), *m_clock);
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(localized("Statistics"));
        window->resize(520, 520);
        HoverButtonStyle::installAsDefault(window);
        // Comes after resize(), because the centre position depends on the final size.
        // m_mainWindow may be null here, for instance when the main window was closed and the
        // request came from the menu-bar window.
        centreWindow(window, m_mainWindow);
        m_statisticsWindow = window;
        bringForward(window);
    }
}

bool ZenspanApp::hasStatisticsWindow() const { return true; }

QWidget* ZenspanApp::openSettings() {
    if (m_settingsWindow) {
        bringForward(m_settingsWindow);
        return m_settingsWindow;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("settingsWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(localized("Zenspan Settings"));
    auto* layout = new QVBoxLayout(window);
    // Keeps the window at the size its content asks for: the user can't resize it, and it follows
    // when the content's size hint changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* settings = new SettingsView(window);
    GeneralSettingsView::Environment environment;
    // With no window server both screen-capture functions stay empty. Otherwise they capture the
    // platform's plain pointers, which the window may use because the destructor deletes it before
    // any component.
    if (WindowServer* server = m_platform.windowServer) {
        environment.screenCaptureAllowed = [server] { return server->isScreenCaptureAllowed(); };
        PlatformWorkspace* workspace = m_platform.workspace;
        environment.requestScreenCaptureAccess = [server, workspace] {
            ThumbnailMatching::requestScreenCaptureAccess(ThumbnailMatching::Platform{server, workspace});
        };
    }
    environment.shortVersion = shortVersion();
    environment.buildVersion = buildVersion();
    // `environment.updates` is assigned only when there is a controller, so the General page can
    // tell a build without updates from one where they are switched off.
    if (Updater* updater = m_updater.get(); updater->hasController()) {
        GeneralSettingsView::Updates updates;
        updates.automaticallyChecks = [updater] { return updater->automaticallyChecksForUpdates(); };
        updates.setAutomaticallyChecks = [updater](bool on) { updater->setAutomaticallyChecksForUpdates(on); };
        updates.canCheckForUpdates = [updater] { return updater->canCheckForUpdates(); };
        updates.checkForUpdates = [updater] { updater->checkForUpdates(); };
        environment.updates = updates;
    }
    settings->addPage(new GeneralSettingsView(*m_appState, *m_dependencies, *m_defaults, *m_clock, environment),
                      localized("General"), QStringLiteral("gearshape"));
    settings->addPage(HotkeyScreens::makeSettingsPage(*m_appState, m_hotkeys->center(), *m_container->mainContext()),
                      localized("Hotkeys"), QStringLiteral("keyboard"));
    settings->addPage(new SyncSettingsView(*m_sync, *m_clock), localized("Sync"), QStringLiteral("arrow.triangle.2.circlepath"));
    layout->addWidget(settings);
    HoverButtonStyle::installAsDefault(window);
    // The pages have to be in the layout by now. The window then takes its real size, and
    // centreWindow() can work from that.
    window->adjustSize();
    centreWindow(window, m_mainWindow);
    m_settingsWindow = window;
    bringForward(window);
    return window;
}

// Works as a switch for clicks on the tray item: a visible window is hidden, a hidden one is
// placed and shown.
void ZenspanApp::showMenuBarWindow() {
    if (!m_menuBarWindow)
        return;
    if (m_menuBarWindow->isVisible()) {
        m_menuBarWindow->hide();
        return;
    }
    // The rectangle is empty when there is no icon or no tray item behind it, so popup() has to
    // cope with having no anchor.
    const QRect anchor = m_menuBarIcon && m_menuBarIcon->trayIcon() ? m_menuBarIcon->trayIcon()->geometry() : QRect();
    m_menuBarWindow->popup(anchor);
}

// Runs once for each main window, since the menus belong to the window and go with it. The lambdas
// use `this` without a guard because it is also the receiver: Qt drops the connections when this
// object is destroyed. The object names let an action be found without its translated text.
void ZenspanApp::installCommands(MainWindow* window) {
    // A desktop application's menus, in their usual order: File, Edit, View, Help.
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(localized("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    // The window's own action is added, not a new one, so the menu and the window share one close
    // command.
    file->addAction(window->closeAction());
    file->addSeparator();
    QAction* quit = file->addAction(localized("&Quit Zenspan"), this, [this] { m_delegate->requestQuit(); });
    quit->setShortcut(QKeySequence::Quit);
    quit->setObjectName(QStringLiteral("quitAction"));

    QMenu* edit = bar->addMenu(localized("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    QAction* settings = edit->addAction(localized("&Settings…"), this, [this] { openSettings(); });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setObjectName(QStringLiteral("settingsAction"));

    if (hasStatisticsWindow()) {
        QMenu* view = bar->addMenu(localized("&View"));
        view->setObjectName(QStringLiteral("viewMenu"));
        QAction* statistics =
            view->addAction(localized("&Statistics"), this, [this] { openWindow(QStringLiteral("statistics")); });
        statistics->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
        statistics->setObjectName(QStringLiteral("statisticsAction"));
    }

    QMenu* help = bar->addMenu(localized("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    // Decided when the window is built. openHelp() works the address out again on each use,
    // because a README or a browser can come or go in between.
    if (helpURL(readmeCandidates(), KnownApplications::defaultApplication(QStringLiteral("x-scheme-handler/https")).has_value())) {
        QAction* item = help->addAction(localized("Zenspan &Help"), this, &ZenspanApp::openHelp);
        item->setObjectName(QStringLiteral("helpAction"));
    }
    if (m_updater->hasController()) {
        QAction* check = help->addAction(localized("Check for &Updates…"), this, [this] { m_updater->checkForUpdates(); });
        check->setObjectName(QStringLiteral("checkForUpdatesAction"));
        check->setEnabled(m_updater->canCheckForUpdates());
    }
    // Help and the update check can both be absent; the separator is then left out, so that the
    // menu doesn't begin with a line.
    if (!help->isEmpty())
        help->addSeparator();
    QAction* about = help->addAction(localized("&About Zenspan"), this, &ZenspanApp::showAbout);
    about->setObjectName(QStringLiteral("aboutAction"));
}

void ZenspanApp::showAbout() {
    QString credits;
    // Works on a copy, because remove() changes the string in place and the address is shared. The
    // pattern takes off the scheme with its "://", so an https address loses its first 8
    // characters and the rest is the link's visible text.
    const QString host = QString(websiteAddress()).remove(QRegularExpression(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*://")));
    // Both parts are escaped because the label shows rich text. The two-argument arg() fills both
    // places in one pass, so a "%2" inside the address would not be taken for the second place.
    if (websiteURL())
        credits = QStringLiteral("<a href=\"%1\">%2</a>").arg(websiteURL()->toString().toHtmlEscaped(), host.toHtmlEscaped());
    else
        credits = host.toHtmlEscaped();
    // The application's tile, name, version and website, centred in a box of a readable width.
    QDialog box(m_mainWindow);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(localized("About Zenspan"));
    // The box is on the stack and is the parent of the widgets below, so they are freed with it
    // once exec() has returned.
    auto* column = new QVBoxLayout(&box);
    column->setContentsMargins(32, 24, 32, 16);
    column->setSpacing(8);
    auto* icon = new QLabel(&box);
    icon->setPixmap(QPixmap::fromImage(MenuBarIcon::assetImage()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Zenspan"), &box);
    name->setFont(AppStyle::font(AppStyle::TextStyle::title2, QFont::Bold));
    column->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = new QLabel(localized("Version %1").arg(shortVersion()), &box);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(version, 0, Qt::AlignHCenter);
    auto* site = new QLabel(credits, &box);
    site->setTextFormat(Qt::RichText);
    site->setOpenExternalLinks(true);
    site->setTextInteractionFlags(Qt::TextBrowserInteraction);
    column->addWidget(site, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    column->addWidget(buttons);
    // Set before adjustSize(), which keeps to the minimum; centring comes last, when the size is
    // settled.
    box.setMinimumWidth(320);
    box.adjustSize();
    centreWindow(&box, m_mainWindow);
    bringAppToFront();
    box.exec();
}

void ZenspanApp::openHelp() {
    const auto url = helpURL(readmeCandidates(),
                             KnownApplications::defaultApplication(QStringLiteral("x-scheme-handler/https")).has_value());
    // A missing address and a failed opening lead to the same alert. `url` is looked at again
    // there to choose the text: if set, it is named, as a plain path for a local README; if not,
    // there was nothing to open.
    if (url && QDesktopServices::openUrl(*url))
        return;
    QMessageBox* alert = makeMessageAlert(
        m_mainWindow, localized("Zenspan Help could not be opened"),
        url ? localized("No program opened %1. Open it in a browser or a text editor, or install xdg-open (the "
                        "xdg-utils package) so that Zenspan can open it.")
                  .arg(url->toDisplayString(QUrl::PreferLocalFile))
            : localized("There is no README and no browser on this computer."),
        QStringLiteral("helpAlert"));
    // A short title the window manager shows whole; the text says what went wrong.
    alert->setWindowTitle(localized("Zenspan Help"));
    // open() returns at once, unlike exec() in showAbout(), so the alert has to outlive this
    // function and can't be a local object.
    alert->open();
}

} // namespace zenspan
