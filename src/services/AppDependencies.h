#pragma once

#include <QList>
#include <QObject>
#include <memory>

namespace zenspan {

class Accessibility;
class AppStateProvider;
class AppVolumeService;
class Clock;
class AudioStreams;
class HotKeys;
class DisplayService;
class FileManagerWindows;
class KeepAwakeService;
class LaunchService;
class LoginItemService;
class LoginItems;
class PermissionService;
class SessionMonitor;
class PlatformWorkspace;
class PowerAssertions;
class Screens;
class WiFiClient;
class WiFiMonitor;
class WindowServer;
class WindowService;

// The platform backings the live container builds its services on. The application object
// makes them (the X11 and Linux backings) and keeps them for the life of the process.
struct PlatformBackings {
    Accessibility* accessibility = nullptr;
    WindowServer* windowServer = nullptr;
    Screens* screens = nullptr;
    PlatformWorkspace* workspace = nullptr;
    PowerAssertions* powerAssertions = nullptr;
    LoginItems* loginItems = nullptr;
    Clock* clock = nullptr;
    // The Wi-Fi interface; null where the desktop has none to offer.
    WiFiClient* wifi = nullptr;
    // Sleep, screens asleep and the screen lock; may be null (nothing pauses what follows them).
    SessionMonitor* session = nullptr;
    // The desktop file manager's own list of windows; none leaves file-manager windows without
    // content (Finder's script still runs where it exists).
    FileManagerWindows* fileManager = nullptr;
    // The sound server's streams; none leaves the per-application volume out.
    std::shared_ptr<AudioStreams> audioStreams;
    // The desktop's global hot keys; null: none (hot keys are planned but never fire).
    HotKeys* hotKeys = nullptr;
};

// The one container of the platform services, built once at start-up and handed to every
// component that reaches the platform. Its members are set at construction and never change.
class AppDependencies final : public QObject {
    Q_OBJECT
public:
    // Every service the container holds. `wifi` and `volume` may be null until the Wi-Fi
    // monitor and the per-application volume exist; every other member is required.
    struct Services {
        std::shared_ptr<DisplayService> displays;
        std::shared_ptr<WindowService> windows;
        std::shared_ptr<LaunchService> launch;
        std::shared_ptr<PermissionService> permissions;
        std::shared_ptr<LoginItemService> loginItems;
        // Consulted in this order; the first that handles an application wins.
        QList<std::shared_ptr<AppStateProvider>> stateProviders;
        std::shared_ptr<WiFiMonitor> wifi;
        std::shared_ptr<AppVolumeService> volume;
        std::shared_ptr<KeepAwakeService> keepAwake;
    };

    // The script time-out of the content providers, in seconds.
    static constexpr double providerScriptTimeout = 20;
    // How long one Accessibility call may wait for an application, in seconds.
    static constexpr float windowMessagingTimeout = 0.5f;

    explicit AppDependencies(Services services, QObject* parent = nullptr);
    ~AppDependencies() override;

    // The production container over `platform`, built in this order: the launch service
    // (shared with the providers that open items), displays, windows, permissions, the login
    // item, the content providers (browser, project, Terminal, Finder), Wi-Fi, per-application
    // volume, keep-awake (inactive). Nothing here can fail.
    static std::unique_ptr<AppDependencies> live(const PlatformBackings& platform, QObject* parent = nullptr);
    // The content providers of the live container, in their fixed order, over the shared
    // launch service. Providers that do not exist yet are left out.
    static QList<std::shared_ptr<AppStateProvider>> liveStateProviders(
        const PlatformBackings& platform, const std::shared_ptr<LaunchService>& launch);

    DisplayService& displays() const { return *m_services.displays; }
    WindowService& windows() const { return *m_services.windows; }
    LaunchService& launch() const { return *m_services.launch; }
    PermissionService& permissions() const { return *m_services.permissions; }
    LoginItemService& loginItems() const { return *m_services.loginItems; }
    KeepAwakeService& keepAwake() const { return *m_services.keepAwake; }
    // Null while the Wi-Fi monitor does not exist.
    WiFiMonitor* wifi() const { return m_services.wifi.get(); }
    // Null while the per-application volume does not exist.
    AppVolumeService* volume() const { return m_services.volume.get(); }

    // The content providers, in their order.
    QList<AppStateProvider*> stateProviders() const;
    // The first provider that handles `bundleID`, or none.
    AppStateProvider* provider(const QString& bundleID) const;

    // Shared ownership, for components that must keep a service past a suspension.
    const std::shared_ptr<LaunchService>& sharedLaunch() const { return m_services.launch; }
    const Services& services() const { return m_services; }

private:
    Services m_services;
};

} // namespace zenspan
