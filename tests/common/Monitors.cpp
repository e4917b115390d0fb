#include "common/Monitors.h"

#include <QProcess>
#include <QStringList>

namespace zenspan::testkit {

namespace {

const QString kRight = QStringLiteral("RIGHT");

bool xrandr(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xrandr"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool rightMonitorPresent(X11Connection* connection) {
    if (!connection)
        return false;
    for (const X11Monitor& m : connection->monitors()) {
        if (m.nameText == kRight)
            return true;
    }
    return false;
}

bool removeRightMonitor() {
    return xrandr({QStringLiteral("--delmonitor"), kRight});
}

bool restoreRightMonitor(X11Connection* connection) {
    if (rightMonitorPresent(connection))
        return true;
    return xrandr({QStringLiteral("--setmonitor"), kRight, QStringLiteral("1920/508x1200/317+1920+0"),
                   QStringLiteral("none")});
}

} // namespace zenspan::testkit
