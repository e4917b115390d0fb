#include "app/LiveBackings.h"

#include "capture/AutoAddApp.h"

#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/linux/ScreenSaverPowerAssertions.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11ScreenSaverSuspend.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11WindowCapture.h"
#include "platform/x11/X11WindowServer.h"
#include "support/Clock.h"

#include <QCoreApplication>

namespace zenspan {

struct LiveBackings::Impl {
    Clock* clock = nullptr;
    std::unique_ptr<X11WindowCapture> capture;
    std::unique_ptr<LinuxPlatformWorkspace> workspace;
    std::unique_ptr<X11Accessibility> accessibility;
    std::unique_ptr<X11WindowServer> windowServer;
    std::unique_ptr<X11Screens> screens;
    // Declared before the D-Bus backing, which uses it as its fallback, so it outlives it.
    std::unique_ptr<X11ScreenSaverSuspend> screenSaverSuspend;
    std::unique_ptr<ScreenSaverPowerAssertions> powerAssertions;
    std::unique_ptr<XdgAutostartLoginItems> loginItems;
    std::unique_ptr<X11HotKeys> hotKeys;
};

LiveBackings::LiveBackings() : d(std::make_unique<Impl>()) {}
LiveBackings::~LiveBackings() = default;

bool LiveBackings::canReachDisplay(QString* displayName) {
    if (displayName)
        *displayName = qEnvironmentVariable("DISPLAY");
    return X11Connection::open() != nullptr;
}

std::unique_ptr<LiveBackings> LiveBackings::make(Clock& clock) {
    X11Connection* connection = X11Connection::shared();
    if (!connection)
        return nullptr;
    std::unique_ptr<LiveBackings> backings(new LiveBackings);
    Impl& d = *backings->d;
    d.clock = &clock;
    d.workspace = std::make_unique<LinuxPlatformWorkspace>(connection);
    // Windows belong to the application the running-application list names, whichever process
    // shows them; Accessibility and the window server agree with that list.
    LinuxPlatformWorkspace* workspace = d.workspace.get();
    X11WindowOwners owners = [workspace](std::span<const X11ClientWindow> windows) {
        return workspace->applicationPids(windows);
    };
    d.accessibility = std::make_unique<X11Accessibility>(connection, owners);
    d.capture = std::make_unique<X11WindowCapture>(clock);
    X11WindowCapture* capture = d.capture.get();
    d.windowServer = std::make_unique<X11WindowServer>(
        connection, [capture](WindowNumber window, QSize size) { return capture->capture(window, size); });
    d.windowServer->setWindowOwners(owners);
    d.screens = std::make_unique<X11Screens>(connection);
    d.powerAssertions = std::make_unique<ScreenSaverPowerAssertions>();
    d.screenSaverSuspend = std::make_unique<X11ScreenSaverSuspend>(connection);
    d.powerAssertions->setFallback(d.screenSaverSuspend.get());
    d.loginItems = std::make_unique<XdgAutostartLoginItems>(AutoAddApp::ownBundleID,
                                                            QStringLiteral("Zenspan"),
                                                            QStringList{QCoreApplication::applicationFilePath()});
    d.hotKeys = std::make_unique<X11HotKeys>(*connection);
    return backings;
}

PlatformBackings LiveBackings::platform() const {
    PlatformBackings platform;
    platform.accessibility = d->accessibility.get();
    platform.windowServer = d->windowServer.get();
    platform.screens = d->screens.get();
    platform.workspace = d->workspace.get();
    platform.powerAssertions = d->powerAssertions.get();
    platform.loginItems = d->loginItems.get();
    platform.clock = d->clock;
    platform.hotKeys = d->hotKeys.get();
    return platform;
}

} // namespace zenspan
