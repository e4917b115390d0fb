#include "app/Bootstrap.h"

#include "capture/AutoAddApp.h"

#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "app/StartupMessages.h"
#include "model/ModelContainer.h"
#include "services/BringAppToFront.h"
#include "app/LiveBackings.h"
#include "app/ZenspanApp.h"
#include "support/Localization.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <cstdio>

namespace zenspan {

namespace {

// A failure that ends the launch: printed, and shown in a dialog (the application has a
// display by now). Exit code 1.
int failStartup(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    StartupMessages::showFatalError(message, {});
    return 1;
}

} // namespace

int runApplication(int argc, char** argv) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wantsX11 = platform.isEmpty() || platform == "xcb";
    if (wantsX11 && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "Zenspan needs an X11 display, and none is set (DISPLAY is empty).\n"
                     "Start it from an X11 desktop session.\n");
        return 2;
    }
    // Checked before the toolkit starts: it would abort with its own message otherwise.
    QString display;
    if (wantsX11 && !LiveBackings::canReachDisplay(&display)) {
        std::fprintf(stderr, "Zenspan can't reach the X11 display \"%s\". Is the X server running?\n",
                     qPrintable(display));
        return 2;
    }
    if (platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zenspan"));
    QApplication::setApplicationVersion(ZenspanApp::shortVersion());
    QApplication::setDesktopFileName(AutoAddApp::ownBundleID);
    // The application lives in the tray when no window is open; it ends only through its quit
    // path.
    QApplication::setQuitOnLastWindowClosed(false);
    // The periodic checks hand work to the shared pool every 30 s or so: its threads wait for it
    // (asleep, at no cost) rather than end and be started again each time.
    QThreadPool::globalInstance()->setExpiryTimeout(int(std::chrono::milliseconds(std::chrono::minutes(5)).count()));
    installTranslations();

    // One instance per session and data folder: a second start brings the first one forward.
    auto single = SingleInstance::acquire(QFileInfo(ModelContainer::defaultStorePath()).absolutePath());
    if (single.outcome == SingleInstance::Outcome::forwarded)
        return 0;
    if (single.outcome == SingleInstance::Outcome::failed)
        return failStartup(single.failure);

    auto started = ZenspanApp::start({});
    if (auto* failure = std::get_if<QString>(&started))
        return failStartup(*failure);
    auto& zenspan = std::get<std::unique_ptr<ZenspanApp>>(started);
    zenspan->delegate().installSessionEndHandlers();
    QPointer<ZenspanApp> target = zenspan.get();
    single.instance->onActivate = [target] {
        if (!target)
            return;
        target->openMainWindow();
        bringAppToFront();
    };
    return app.exec();
}

} // namespace zenspan
