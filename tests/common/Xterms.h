#pragma once

#include "platform/x11/X11Connection.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace zenspan::testkit {

// The shared connection when an X server with an EWMH window manager is there; null otherwise.
X11Connection* x11Session();

// Whether the window manager tiles (i3): it keeps every window in its tile, so it moves, sizes,
// minimizes, maximizes and restacks none on request, and opens every window in the focused
// tile's workspace whatever position it asks for (README: what a switch does there).
bool windowManagerTiles(X11Connection& connection);

// Skips the current (gtest) test where the window manager tiles, for a test that needs what such
// a window manager never does; `why` says which.
#define ZENSPAN_SKIP_WHERE_WINDOWS_TILE(why)                                                       \
    do {                                                                                           \
        ::zenspan::X11Connection* const tilingCheck = ::zenspan::testkit::x11Session();            \
        if (tilingCheck && ::zenspan::testkit::windowManagerTiles(*tilingCheck))                   \
            GTEST_SKIP() << "the window manager tiles: " << (why) << " (as the README says of i3)"; \
    } while (0)

// A title no other test process uses: `prefix-stem-pid-n`.
QString uniqueTitle(const QString& prefix, const QString& stem);

// How a test's xterm is started.
struct XtermOptions {
    QString title;
    // Characters and position.
    QString geometry = QStringLiteral("60x10+100+100");
    // The window class (and so the application it counts as); xterm's own when empty.
    QString windowClass;
    // More options, before the command (colours, say).
    QStringList extraArguments;
    // What runs in it; the user's shell when empty.
    QStringList command = {QStringLiteral("sleep"), QStringLiteral("3600")};
};

// `xterm`'s command line for these options.
QStringList xtermArguments(const XtermOptions& options);

// Starts an xterm that is not this process's child to end: the caller ends it by its process
// id. The process id, 0 when it did not start. Does not wait for the window.
qint64 startDetachedXterm(const XtermOptions& options);

// The client window titled `title` of process `pid`, once the window manager manages it: listed
// among the clients, in normal state, mapped and decorated (frame extents set). None when that
// did not happen within `timeoutMs`.
std::optional<xcb_window_t> waitForManagedWindow(X11Connection& connection, const QString& title, qint32 pid,
                                                 int timeoutMs);

struct Xterm {
    std::unique_ptr<QProcess> process;
    qint32 pid = 0;
    xcb_window_t window = XCB_WINDOW_NONE; // the client window
    QString title;
};

// Xterms started by a test, each found by its title and process, and ended when this goes away.
class Xterms {
public:
    Xterms() = default;
    ~Xterms();
    Xterms(const Xterms&) = delete;
    Xterms& operator=(const Xterms&) = delete;

    // Starts an xterm and waits (bounded) until the window manager manages its window. Null when
    // there is no X session with a window manager, or the xterm did not start or show in time
    // (it is ended with the others all the same).
    Xterm* start(const XtermOptions& options, int timeoutMs = 20000);
    // Ends every xterm still running.
    void stopAll();

private:
    std::vector<std::unique_ptr<Xterm>> m_xterms;
};

} // namespace zenspan::testkit
