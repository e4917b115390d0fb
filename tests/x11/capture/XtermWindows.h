#pragma once

#include "common/Xterms.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zenspan::x11test {

// Real windows for the window-picture tests: xterms (running a shell, in the colours asked for)
// started with `xterm -T title -geometry …`, found once the window manager manages them, and ended
// when the object goes away.
class XtermWindows {
public:
    using Xterm = testkit::Xterm;

    XtermWindows() = default;
    XtermWindows(const XtermWindows&) = delete;
    XtermWindows& operator=(const XtermWindows&) = delete;

    // An X display with a window manager, xterm and xdotool are there.
    static bool available();

    // Starts an xterm titled with a unique form of `stem`, at `geometry` (characters and
    // position), with background colour `background`; waits (bounded) until it is found and
    // mapped by the window manager. Null when it did not show.
    Xterm* start(const QString& stem, const QString& geometry, const QString& background = QStringLiteral("black"));

    // Polls (processing events) until `done` holds or `timeoutMs` has passed.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Runs a tool to its end (bounded); its standard output.
    static QString run(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

private:
    testkit::Xterms m_xterms;
};

} // namespace zenspan::x11test
