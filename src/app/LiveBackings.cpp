/*
 * Creates the objects behind the platform services, wires them to each other and lends them to the
 * rest of the application. make() needs the shared X connection first and gives up without it; it
 * then builds the backings in an order that lets later ones refer to earlier ones through raw
 * pointers. platform() hands out a bundle of pointers to what was built, while ownership stays
 * here, apart from the audio streams, which are shared.
 */
#include "app/LiveBackings.h"

#include "capture/AutoAddApp.h"

#include "platform/linux/FileManager1Windows.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/linux/NetworkManagerWiFi.h"
#include "platform/linux/LinuxSessionMonitor.h"
#include "platform/linux/PulseAudioStreams.h"
#include "platform/linux/ScreenSaverPowerAssertions.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Dpms.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11ScreenSaverSuspend.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11WindowCapture.h"
#include "platform/x11/X11WindowServer.h"
#include "support/Clock.h"

#include <QCoreApplication>

namespace zenspan {

// Members are destroyed in reverse order of declaration, and the wiring relies on it:
// accessibility and the window server call into the workspace, and the window server into the
// capture, so both must stay declared above their users.
struct LiveBackings::Impl {
    // Borrowed from the caller of make(), never deleted here.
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
    std::unique_ptr<NetworkManagerWiFi> wifi;
    std::unique_ptr<LinuxSessionMonitor> session;
    std::unique_ptr<FileManager1Windows> fileManager;
    std::shared_ptr<PulseAudioStreams> audioStreams;
    std::unique_ptr<X11HotKeys> hotKeys;
};

LiveBackings::LiveBackings() : d(std::make_unique<Impl>()) {}
// Defined where Impl is a complete type, which the unique_ptr needs in order to delete it.
LiveBackings::~LiveBackings() = default;

// The display name is filled in before the attempt, so the caller has it for a message when the
// connection fails; it is empty if DISPLAY is not set.
bool LiveBackings::canReachDisplay(QString* displayName) {
    if (displayName)
        *displayName = qEnvironmentVariable("DISPLAY");
    return X11Connection::canConnect();
}

std::unique_ptr<LiveBackings> LiveBackings::make(Clock& clock) {
    X11Connection* connection = X11Connection::shared();
    if (!connection)
        return nullptr;
    // The constructor is private, so std::make_unique cannot be used here.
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
    // Linked once both exist; the order of creation here does not matter for destruction, which
    // follows the declarations in Impl.
    d.powerAssertions->setFallback(d.screenSaverSuspend.get());
    d.fileManager = std::make_unique<FileManager1Windows>();
    d.audioStreams = std::make_shared<PulseAudioStreams>();
    // The login item starts the executable now running. Its path comes from QCoreApplication, so
    // the application object has to exist before make() is called.
    d.loginItems = std::make_unique<XdgAutostartLoginItems>(AutoAddApp::ownBundleID,
                                                            QStringLiteral("Zenspan"),
                                                            QStringList{QCoreApplication::applicationFilePath()});
    d.wifi = std::make_unique<NetworkManagerWiFi>();
    // The display state is passed as a function, so the monitor can ask for the present state
    // whenever it needs it instead of keeping the one from startup.
    d.session = std::make_unique<LinuxSessionMonitor>(
        QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
        [connection] { return X11Dpms::displaysAsleep(connection); }, clock);
    d.hotKeys = std::make_unique<X11HotKeys>(*connection);
    return backings;
}

// The raw pointers in the result are valid only as long as this object lives; the copied shared
// pointer keeps the audio streams alive for its holder even beyond that.
PlatformBackings LiveBackings::platform() const {
    PlatformBackings platform;
    platform.accessibility = d->accessibility.get();
    platform.windowServer = d->windowServer.get();
    platform.screens = d->screens.get();
    platform.workspace = d->workspace.get();
    platform.powerAssertions = d->powerAssertions.get();
    platform.loginItems = d->loginItems.get();
    platform.fileManager = d->fileManager.get();
    platform.audioStreams = d->audioStreams;
    platform.clock = d->clock;
    platform.wifi = d->wifi.get();
    platform.session = d->session.get();
    platform.hotKeys = d->hotKeys.get();
    return platform;
}

void LiveBackings::showOnAllDesktops(QWidget* window) {
    X11Connection* connection = X11Connection::shared();
    if (!connection || !window)
        return;
    // winId() creates the native window if the widget has none yet, so calling this has that side
    // effect.
    connection->requestState(xcb_window_t(window->winId()), 1, connection->atoms()._NET_WM_STATE_STICKY);
}

} // namespace zenspan
