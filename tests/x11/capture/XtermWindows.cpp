/*
 * Gives the capture tests their windows by handing the work to the shared test kit: available() is
 * asked first, then start() opens coloured xterms through m_xterms, while waitUntil() and run()
 * pass straight on.
 */
#include "XtermWindows.h"

#include "common/Processes.h"
#include "common/WaitUntil.h"

#include <QStandardPaths>

namespace zenspan::x11test {

// Checks the cheap conditions first, so the xprop process, limited to 3 seconds, runs only when a
// display is named and both programs are found.
bool XtermWindows::available() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return false;
    // A window manager answers (EWMH check window on the root).
    return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 3000)
        .contains(QStringLiteral("window id"));
}

bool XtermWindows::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return testkit::waitUntil(done, timeoutMs, 10);
}

QString XtermWindows::run(const QString& program, const QStringList& arguments, int timeoutMs) {
    return testkit::runTool(program, arguments, timeoutMs);
}

XtermWindows::Xterm* XtermWindows::start(const QString& stem, const QString& geometry, const QString& background) {
    testkit::XtermOptions options;
    options.title = testkit::uniqueTitle(QStringLiteral("zcap"), stem);
    options.geometry = geometry;
    // White text lowers the background's share in a picture: with red, a (255,0,0) pixel counts as
    // red, a (255,255,255) one does not.
    options.extraArguments = {QStringLiteral("-bg"), background, QStringLiteral("-fg"), QStringLiteral("white")};
    options.command = {}; // a shell
    return m_xterms.start(options);
}

} // namespace zenspan::x11test
