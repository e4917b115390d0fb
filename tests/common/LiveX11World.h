#pragma once

// The workspace controller over a live X session, wired as the application wires it, for the
// X11 switch test and the switch benchmark. Header-only: the test kit itself links only the
// platform layer, and this sits on the layers above it.

#include "LaunchServices.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePowerAssertions.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/UserDefaults.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11WindowServer.h"
#include "workspace/WorkspaceController.h"
#include "services/AXWindowService.h"
#include "services/AppDependencies.h"
#include "services/AppStateProvider.h"
#include "services/SystemDisplayService.h"
#include "services/SystemKeepAwakeService.h"
#include "services/SystemLoginItemService.h"
#include "services/SystemPermissionService.h"
#include "support/Clock.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace zenspan::testkit {

// The X11 backings and the real services on them, except that the launch service lists only
// the applications whose identifier starts with `prefix`, login items and power assertions are
// in memory, and the store and settings live in a temporary folder. The controller takes the
// test process for never active. Made after the run's desktop entries are in place.
struct LiveX11World {
    // `providers`, when given, makes the content providers over this world's services.
    using Providers = std::function<QList<std::shared_ptr<AppStateProvider>>(LiveX11World&)>;

    LiveX11World(X11Connection* connection, const QString& prefix, Clock& clock, const Providers& providers = {})
        : conn(connection) {
        server.setWindowOwners(owners);
        launch = std::make_shared<ScopedLaunchService>(workspace, prefix);
        windows = std::make_shared<AXWindowService>(ax, workspace, server, clock,
                                                    AppDependencies::windowMessagingTimeout);
        AppDependencies::Services services;
        services.launch = launch;
        services.displays =
            std::make_shared<SystemDisplayService>(screens, server, workspace.currentProcessIdentifier());
        services.windows = windows;
        services.permissions = std::make_shared<SystemPermissionService>(ax, workspace);
        services.loginItems = std::make_shared<SystemLoginItemService>(logins);
        services.keepAwake = std::make_shared<SystemKeepAwakeService>(power);
        if (providers)
            services.stateProviders = providers(*this);
        dependencies = std::make_unique<AppDependencies>(services);
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("store/default.store")));
        if (opened.ok())
            container = std::move(opened.value());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        appState = std::make_unique<AppState>([this] { return ax.isProcessTrusted(false); }, *defaults);
        controller = std::make_unique<WorkspaceController>(*dependencies, *appState, clock);
        controller->setAppActivation([] { return false; }, [] {});
    }

    X11Connection* conn;
    LinuxPlatformWorkspace workspace{conn};
    X11WindowOwners owners = [this](std::span<const X11ClientWindow> w) { return workspace.applicationPids(w); };
    X11Accessibility ax{conn, owners};
    X11WindowServer server{conn};
    X11Screens screens{conn};
    FakeLoginItems logins;
    FakePowerAssertions power;
    QTemporaryDir dir;
    std::shared_ptr<ScopedLaunchService> launch;
    std::shared_ptr<AXWindowService> windows;
    std::unique_ptr<AppDependencies> dependencies;
    // Null when the store did not open.
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<WorkspaceController> controller;
};

} // namespace zenspan::testkit
