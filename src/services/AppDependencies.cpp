/*
 * Builds the set of platform services and content providers, keeps it in m_services and answers
 * lookups in it. live() fills a Services value from the platform backings, gets the providers from
 * liveStateProviders() and moves everything into the constructor, which checks the required
 * members. The launch service is made early because the providers and the volume service share it.
 * Wi-Fi, volume and the file manager are optional, and their absence travels on as a null pointer.
 * The order in which providers are appended decides which of them provider() finds first.
 */
#include "services/AppDependencies.h"

#include "platform/Accessibility.h"
#include "platform/PlatformWorkspace.h"
#include "services/AXWindowService.h"
#include "services/AppStateProvider.h"
#include "services/BrowserStateProvider.h"
#include "services/FinderStateProvider.h"
#include "services/OSAScriptRunner.h"
#include "services/ProjectStateProvider.h"
#include "services/SystemDisplayService.h"
#include "services/SystemKeepAwakeService.h"
#include "services/SystemLaunchService.h"
#include "services/SystemLoginItemService.h"
#include "services/StreamAppVolumeService.h"
#include "services/SystemPermissionService.h"
#include "services/WiFiMonitor.h"
#include "services/TerminalStateProvider.h"

#include <QDir>
#include <QStandardPaths>

namespace zenspan {

AppDependencies::AppDependencies(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    // These six are dereferenced by accessors that return references, so a null one would be
    // undefined behaviour at the first use. wifi and volume are not checked because their
    // accessors hand out pointers that may be null, and an empty provider list only makes lookups
    // find nothing. Q_ASSERT has no effect in builds that define QT_NO_DEBUG.
    Q_ASSERT(m_services.displays && m_services.windows && m_services.launch && m_services.permissions
             && m_services.loginItems && m_services.keepAwake);
}

AppDependencies::~AppDependencies() = default;

std::unique_ptr<AppDependencies> AppDependencies::live(const PlatformBackings& platform, QObject* parent) {
    // fileManager, wifi and audioStreams are not in this check: each is tested for null where it
    // is used. The seven listed here are dereferenced without another test.
    Q_ASSERT(platform.accessibility && platform.windowServer && platform.screens && platform.workspace
             && platform.powerAssertions && platform.loginItems && platform.clock);
    Services services;
    // Must come before the providers and the volume service: both are given a copy of this
    // pointer, and a copy taken earlier would be null.
    services.launch = std::make_shared<SystemLaunchService>(*platform.workspace);
    services.displays = std::make_shared<SystemDisplayService>(*platform.screens, *platform.windowServer,
                                                               platform.workspace->currentProcessIdentifier(),
                                                               DisplaysSeenTogether::standardPath());
    services.windows = std::make_shared<AXWindowService>(*platform.accessibility, *platform.workspace,
                                                         *platform.windowServer, *platform.clock,
                                                         windowMessagingTimeout);
    services.permissions = std::make_shared<SystemPermissionService>(*platform.accessibility, *platform.workspace);
    services.loginItems = std::make_shared<SystemLoginItemService>(*platform.loginItems);
    services.stateProviders = liveStateProviders(platform, services.launch);
    // Without a backing the member stays null, and wifi() then returns null.
    if (platform.wifi)
        services.wifi = std::make_shared<WiFiMonitor>(*platform.wifi);
    // The sound server is asked only by the volume service's own thread.
    if (platform.audioStreams)
        services.volume = std::make_shared<StreamAppVolumeService>(
            platform.audioStreams, services.launch, *platform.clock, StreamAppVolumeService::Passes::OffThread,
            StreamAppVolumeService::standardRecordPath());
    services.keepAwake = std::make_shared<SystemKeepAwakeService>(*platform.powerAssertions);
    return std::make_unique<AppDependencies>(std::move(services), parent);
}

// The order of the appends is a priority: if two providers handled the same identifier, the
// earlier one would serve it.
QList<std::shared_ptr<AppStateProvider>> AppDependencies::liveStateProviders(
    const PlatformBackings& platform, const std::shared_ptr<LaunchService>& launch) {
    QList<std::shared_ptr<AppStateProvider>> providers;
    // Each scripting provider has a runner of its own.
    providers.append(std::make_shared<BrowserStateProvider>(
        std::make_shared<OSAScriptRunner>(providerScriptTimeout, *platform.clock), true, launch));
    // The editors keep their recent projects in the user's configuration folder.
    providers.append(std::make_shared<ProjectStateProvider>(
        launch, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::homePath(),
        *platform.clock));
    // The lambdas below capture this pointer by value. Capturing the platform reference instead
    // would tie them to a structure that may be gone when a provider calls them.
    Accessibility* accessibility = platform.accessibility;
    // A window without an accessibility element gives no process, since there is nothing to ask
    // about.
    TerminalStateProvider::WindowProcess windowProcess = [accessibility](const LiveWindow& window) {
        return window.handle.element ? accessibility->windowProcess(*window.handle.element) : std::nullopt;
    };
    providers.append(std::make_shared<TerminalStateProvider>(
        std::make_shared<OSAScriptRunner>(providerScriptTimeout, *platform.clock), launch, *platform.clock,
        std::move(windowProcess)));
    // Wrapped below in a shared pointer whose deleter does nothing, so releasing the last
    // reference never deletes an object this container does not own.
    FileManagerWindows* fileManager = platform.fileManager;
    FinderStateProvider::WindowObjectPath objectPath = [accessibility](const LiveWindow& window) {
        return window.handle.element ? accessibility->windowObjectPath(*window.handle.element) : std::nullopt;
    };
    // The backing outlives the container (the application keeps both for the whole run).
    std::shared_ptr<FileManagerWindows> sharedFileManager(fileManager, [](FileManagerWindows*) {});
    // With no file manager the provider receives an empty shared pointer, so it can be created on
    // every desktop.
    providers.append(std::make_shared<FinderStateProvider>(
        std::make_shared<OSAScriptRunner>(providerScriptTimeout, *platform.clock), launch,
        fileManager ? sharedFileManager : nullptr, std::move(objectPath)));
    return providers;
}

// The list is built anew on each call, but the pointers in it are borrowed: they stay valid only
// while something, normally this container, holds the shared ones.
QList<AppStateProvider*> AppDependencies::stateProviders() const {
    QList<AppStateProvider*> providers;
    providers.reserve(m_services.stateProviders.size());
    for (const auto& provider : m_services.stateProviders)
        providers.append(provider.get());
    return providers;
}

AppStateProvider* AppDependencies::provider(const QString& bundleID) const {
    return AppStateProvider::provider(m_services.stateProviders, bundleID);
}

} // namespace zenspan
