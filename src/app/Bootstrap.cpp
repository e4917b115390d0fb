#include "app/Bootstrap.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstdio>

namespace zenspan {

int runApplication(int argc, char** argv) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "Zenspan needs an X11 display, and none is set (DISPLAY is empty).\n"
                     "Start it from an X11 desktop session.\n");
        return 2;
    }
    if (platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zenspan");
    QMainWindow window;
    window.setWindowTitle("Zenspan");
    window.resize(1120, 760);
    window.show();
    return app.exec();
}

} // namespace zenspan
