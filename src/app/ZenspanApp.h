#pragma once

#include "services/AppDependencies.h"

#include <QIcon>
#include <QObject>
#include <QStringList>
#include <functional>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <variant>

namespace zenspan {

class ActivityRecorder;
class AppDelegate;
class AppHotkeys;
class HotkeyCenter;
class AppState;
class ApplicationActivation;
class AutoSaveService;
class AutomationService;
class Clock;
class ControllerRestoreServices;
class DisplayWatcher;
class LiveBackings;
class MainWindow;
class MenuBarIcon;
class MenuBarWindow;
class ModelContainer;
class Updater;
class SyncService;
class UserDefaults;
class WorkspaceController;

// The application object: builds every long-lived component in a fixed order, keeps each for
// the life of the process, opens the store (failing the launch when it cannot), and provides
// the scenes: the main window "main", the menu-bar extra (tray item and its window), the
// settings window, and the statistics window "statistics".
//
// Start-up order: (1) the quit delegate; (2) AppDependencies over the platform backings;
// (3) AppState; (4) WorkspaceController; (5) the hot-key service and HotkeyCenter;
// (6) the store; (7) SyncService; (8) the Updater (without a controller); (9) the quit
// delegate's weak reference to SyncService; (10) DisplayWatcher; (11) HotkeyWiring;
// (12) AutoSaveService; (13) ActivityRecorder; (14) AutomationService.
class ZenspanApp final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The store's file; empty: the default place.
        QString storePath;
        // Null: the standard user defaults.
        UserDefaults* defaults = nullptr;
        // Null: the system clock.
        Clock* clock = nullptr;
        // None: the live backings of this desktop.
        std::optional<PlatformBackings> platform;
        // Open the main window at launch.
        bool showMainWindow = true;
        // Put the item into the panel's tray.
        bool showTrayIcon = true;
        // Where sync keeps its ledger and state; empty: "$XDG_DATA_HOME/Zenspan/Sync".
        QString syncDirectory;
    };

    // The product's web site (About credits and "Zenspan Help").
    static const QString& websiteAddress();
    // The address as a URL, made once; none when it is not a valid URL.
    static const std::optional<QUrl>& websiteURL();
    // What "Zenspan Help" opens: the first of `readmes` that exists (the local README), else
    // the web site when the desktop has a browser; none (the item is not shown) otherwise.
    static std::optional<QUrl> helpURL(const QStringList& readmes, bool hasBrowser);
    // Where a README is looked for: installed with the program, then beside its build.
    static QStringList readmeCandidates();
    // The version keys shown by the General page.
    // The application's icon, on every window: the one installed in the desktop's icon theme,
    // else (run from the build folder) the same picture drawn by the program.
    static QIcon applicationIcon();
    static QString shortVersion();
    static QString buildVersion();

    // Runs the start-up. When the store cannot be opened nothing after it is built and the
    // result is the message "Can't open the Zenspan store: " and the error.
    static std::variant<std::unique_ptr<ZenspanApp>, QString> start(Options options);
    ~ZenspanApp() override;

    AppDelegate& delegate() const { return *m_delegate; }
    AppDependencies& dependencies() const { return *m_dependencies; }
    AppState& appState() const { return *m_appState; }
    WorkspaceController& controller() const { return *m_controller; }
    ModelContainer& container() const { return *m_container; }
    AutomationService& automation() const { return *m_automation; }
    DisplayWatcher* displayWatcher() const { return m_displayWatcher.get(); }
    AutoSaveService* autoSave() const { return m_autoSave.get(); }
    ActivityRecorder* activityRecorder() const { return m_activity.get(); }
    ApplicationActivation& activation() const { return *m_activation; }
    AppHotkeys& hotkeys() const { return *m_hotkeys; }
    // Picks applications for the kept-apps lists of the workspace settings (the application
    // chooser); none: the lists offer no "Add App…".
    void setChooseApps(std::function<void(QWidget* parent, std::function<void(QStringList)> done)> choose) {
        m_chooseApps = std::move(choose);
    }
    Clock& clock() const { return *m_clock; }
    const PlatformBackings& platform() const { return m_platform; }

    MenuBarIcon* menuBarIcon() const { return m_menuBarIcon; }
    MenuBarWindow* menuBarWindow() const;
    // The main window while it is open.
    MainWindow* mainWindow() const;
    QWidget* settingsWindow() const;
    // The statistics window while it is open.
    QWidget* statisticsWindow() const;

    // Opens the window "main", or brings the open one forward (one instance at most).
    MainWindow* openMainWindow();
    // Opens the window with that identifier ("main" or "statistics"), or brings it forward.
    void openWindow(const QString& identifier);
    bool hasStatisticsWindow() const;
    // Opens the settings window, or brings it forward.
    QWidget* openSettings();
    // Shows the menu-bar window under the tray item.
    void showMenuBarWindow();
    // "About Zenspan".
    void showAbout();
    // "Zenspan Help": helpURL() of this machine; a dialog says so when it cannot be opened.
    void openHelp();

private:
    explicit ZenspanApp(Options options);
    bool build(QString* failure);
    void buildScenes();
    void installCommands(MainWindow* window);

    Options m_options;
    Clock* m_clock = nullptr;
    UserDefaults* m_defaults = nullptr;
    std::unique_ptr<LiveBackings> m_liveBackings;
    PlatformBackings m_platform;

    // Built by start-up, in this order.
    AppDelegate* m_delegate = nullptr;
    std::unique_ptr<AppDependencies> m_dependencies;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<ControllerRestoreServices> m_restoreServices;
    std::unique_ptr<DisplayWatcher> m_displayWatcher;
    std::unique_ptr<AutoSaveService> m_autoSave;
    std::unique_ptr<AutomationService> m_automation;
    std::unique_ptr<ActivityRecorder> m_activity;
    // No update controller on Linux: the package manager updates the application.
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<AppHotkeys> m_hotkeys;
    std::function<void(QWidget* parent, std::function<void(QStringList)> done)> m_chooseApps;

    std::unique_ptr<ApplicationActivation> m_activation;
    MenuBarIcon* m_menuBarIcon = nullptr;
    QPointer<MenuBarWindow> m_menuBarWindow;
    QPointer<MainWindow> m_mainWindow;
    QPointer<QWidget> m_settingsWindow;
    QPointer<QWidget> m_statisticsWindow;
};

} // namespace zenspan
