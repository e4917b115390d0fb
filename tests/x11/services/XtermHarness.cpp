#include "XtermHarness.h"

#include "common/Processes.h"
#include "common/WaitUntil.h"

namespace zenspan::testing_x11 {

X11Connection* XtermHarness::connection() { return testkit::x11Session(); }

QString XtermHarness::uniqueTitle(const QString& stem) { return testkit::uniqueTitle(QStringLiteral("zx11"), stem); }

bool XtermHarness::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return testkit::waitUntil(done, timeoutMs);
}

bool XtermHarness::readsAfterWritesAreSettled() {
    // Told once the window manager's answer to its first try has had time to come.
    static const bool settled = [] {
        X11Connection* c = connection();
        return c && waitUntil([c] { return c->windowManagerAnswers(); }, 1000);
    }();
    return settled;
}

bool XtermHarness::seenAfterWrites(const std::function<bool()>& seen) {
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
