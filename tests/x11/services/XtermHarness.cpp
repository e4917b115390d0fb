/*
 * Runs throwaway Xvfb servers for tests and passes the harness's other helpers on to the shared
 * testkit. The constructor launches the server and reads its display number, connect() polls until
 * a client gets in, and the destructor ends the process. A failed launch leaves the display empty,
 * which connect() answers with null.
 */
#include "XtermHarness.h"

#include "common/Processes.h"
#include "common/WaitUntil.h"

namespace zenspan::testing_x11 {

PrivateXServer::PrivateXServer(const QStringList& extraArguments) {
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    // `-displayfd 1` has Xvfb write its display number to standard output, which QProcess captures
    // for the loop below.
    const QStringList arguments{"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"};
    m_xvfb.start(QStringLiteral("Xvfb"), arguments + extraArguments);
    m_started = m_xvfb.waitForStarted(5000);
    if (!m_started)
        return;
    QByteArray number;
    // Output may arrive in pieces, so only the newline proves the number whole: "1" could be the
    // start of "12\n". A server that exits ends the wait early.
    XtermHarness::waitUntil([&] {
        m_xvfb.waitForReadyRead(100);
        number += m_xvfb.readAllStandardOutput();
        return number.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
    }, 10000);
    // "12\n" becomes ":12".
    if (number.contains('\n'))
        m_display = ":" + number.trimmed();
}

PrivateXServer::~PrivateXServer() {
    // Asking Xvfb to terminate lets it remove its lock file and socket, which a kill would leave
    // behind.
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
}

std::unique_ptr<X11Connection> PrivateXServer::connect() {
    std::unique_ptr<X11Connection> c;
    if (m_display.isEmpty())
        return c;
    XtermHarness::waitUntil([&] {
        c = X11Connection::open(m_display);
        return c != nullptr;
    }, 10000);
    return c;
}

X11Connection* XtermHarness::connection() { return testkit::x11Session(); }

QString XtermHarness::uniqueTitle(const QString& stem) { return testkit::uniqueTitle(QStringLiteral("zx11"), stem); }

bool XtermHarness::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return testkit::waitUntil(done, timeoutMs);
}

bool XtermHarness::readsAfterWritesAreSettled() {
    // Told once the window manager's answer to its first try has had time to come.
    static const bool settled = [] {
        // Worked out once per process: no connection, or no answer within a second, counts as
        // unsettled for every later call.
        X11Connection* c = connection();
        return c && waitUntil([c] { return c->windowManagerAnswers(); }, 1000);
    }();
    return settled;
}

bool XtermHarness::seenAfterWrites(const std::function<bool()>& seen) {
    // Where reads are settled, `seen` runs exactly once, so a wrong result fails immediately
    // instead of being hidden by polling.
    return readsAfterWritesAreSettled() ? seen() : waitUntil(seen);
}

bool XtermHarness::windowsTile() {
    X11Connection* c = connection();
    return c && testkit::windowManagerTiles(*c);
}

QString XtermHarness::run(const QString& program, const QStringList& arguments, int timeoutMs) {
    return testkit::runTool(program, arguments, timeoutMs);
}

XtermHarness::Xterm* XtermHarness::start(const QString& title, const QString& geometry) {
    testkit::XtermOptions options;
    options.title = title;
    options.geometry = geometry;
    return m_xterms.start(options);
}

void XtermHarness::stopAll() { m_xterms.stopAll(); }

} // namespace zenspan::testing_x11
