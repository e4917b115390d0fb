/*
 * Switches the test session's second output off and on by running xrandr, and reads the result
 * back from the X connection's monitor list. Both changes go through one helper that turns a run
 * of the tool into a yes or no.
 */
#include "common/Monitors.h"

#include <QProcess>
#include <QStringList>

namespace zenspan::testkit {

namespace {

const QString kRight = QStringLiteral("RIGHT");
// The output the session binds RIGHT to (scripts/x-session).
const QString kRightOutput = QStringLiteral("DUMMY1");

bool xrandr(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xrandr"), arguments);
    // A tool that cannot start, crashes, exits non-zero or takes over 10 seconds counts as a
    // refusal.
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
    return xrandr({QStringLiteral("--output"), kRightOutput, QStringLiteral("--off")});
}

bool restoreRightMonitor(X11Connection* connection) {
    // A monitor already listed is left alone, so calling this twice is harmless.
    if (rightMonitorPresent(connection))
        return true;
    return xrandr({QStringLiteral("--output"), kRightOutput, QStringLiteral("--mode"), QStringLiteral("1920x1200"),
                   QStringLiteral("--pos"), QStringLiteral("1920x0")});
}

} // namespace zenspan::testkit
