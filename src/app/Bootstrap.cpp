#include "app/Bootstrap.h"

#include "capture/AutoAddApp.h"

#include "app/AppDelegate.h"
#include "app/LiveBackings.h"
#include "app/ZenspanApp.h"
#include "support/Localization.h"

#include <QApplication>
#include <cstdio>

namespace zenspan {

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
    installTranslations();

    auto started = ZenspanApp::start({});
    if (auto* failure = std::get_if<QString>(&started)) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 1;
    }
    auto& zenspan = std::get<std::unique_ptr<ZenspanApp>>(started);
    zenspan->delegate().installSessionEndHandlers();
    return app.exec();
}

} // namespace zenspan
