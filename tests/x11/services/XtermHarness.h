#pragma once

#include "common/Xterms.h"
#include "platform/x11/X11Connection.h"

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace zenspan::testing_x11 {

// An X server of the test's own (Xvfb, no window manager), stopped when this goes away. The
// server picks a free display itself and tells it once it listens: a number chosen from the lock
// files could be taken by another process at the same moment, whose clients would then share it.
class PrivateXServer {
public:
    explicit PrivateXServer(const QStringList& extraArguments = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether Xvfb could be started.
    bool started() const { return m_started; }
    // Its display (":N"); empty when it told none.
    const QByteArray& display() const { return m_display; }
    // A connection to it, once it takes one; null when it does not within 10 s.
    std::unique_ptr<X11Connection> connect();

private:
    QProcess m_xvfb;
    QByteArray m_display;
    bool m_started = false;
};

// Real windows for the X11 tests: xterms started by the test, found by title and process, waited
// for with bounded polling, and ended when the harness goes away.
class XtermHarness {
public:
    using Xterm = testkit::Xterm;

    // The shared connection when an X server with an EWMH window manager is there; the tests
    // skip otherwise.
    static X11Connection* connection();
    // A title no other test process uses.
    static QString uniqueTitle(const QString& stem);

    // Starts `xterm -T title -geometry geometry` and waits until the window manager has mapped
    // it (it is in the client list, in normal state, with frame extents). Null when it did not
    // show within the time-out.
    Xterm* start(const QString& title, const QString& geometry = QStringLiteral("60x10+100+100"));
    // Ends every xterm still running.
    void stopAll();

    // Polls (processing events) until `done` holds or `timeoutMs` has passed.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Whether a read right after a request of ours sees what the window manager made of it: so
    // where the window manager answers a wait (X11Connection::waitForWindowManager()). One that
    // answers none (Fluxbox) is never waited for, and shows the change a moment later.
    static bool readsAfterWritesAreSettled();
    // `seen()` at once where reads after writes are settled; elsewhere polled until it holds.
    static bool seenAfterWrites(const std::function<bool()>& seen);
    // Whether the window manager tiles (testkit::windowManagerTiles()): false without one.
    static bool windowsTile();
    // Runs a command-line tool to its end (bounded); its standard output.
    static QString run(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

private:
    testkit::Xterms m_xterms;
};

// Skips the current test when there is no X session to test against.
#define ZENSPAN_REQUIRE_X11()                                                                      \
    do {                                                                                           \
        if (!::zenspan::testing_x11::XtermHarness::connection())                                   \
            GTEST_SKIP() << "needs an X server with an EWMH window manager (scripts/test)";        \
    } while (0)

// Skips the current test where the window manager answers no wait, so that a read right after a
// write may come before the window manager has handled it (README: such a window manager is never
// waited for).
#define ZENSPAN_REQUIRE_SETTLED_READS()                                                            \
    do {                                                                                           \
        if (!::zenspan::testing_x11::XtermHarness::readsAfterWritesAreSettled())                   \
            GTEST_SKIP() << "the window manager answers no wait, so reads right after writes are " \
                            "not waited for there (as the README says)";                           \
    } while (0)

} // namespace zenspan::testing_x11
