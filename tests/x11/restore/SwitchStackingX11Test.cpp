// Switches back and forth between two workspaces on a real X session, under whichever window
// manager the session runs: both workspaces hold two windows of one terminal application (each
// window its own process), saved on LEFT and RIGHT; the first workspace also holds a second
// application, which a switch to the other workspace hides. After each switch the workspace's
// windows lie above the other workspace's in the window manager's stacking order, the window
// saved on RIGHT is inside RIGHT at its saved frame, and no wait for the window manager ran out.
//
// The switch sees only this test's applications (the world's launch service lists no others).

#include "common/LiveX11World.h"
#include "common/Monitors.h"
#include "common/Processes.h"
#include "common/TestEntries.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "capture/CaptureCoordinator.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "support/Clock.h"
#include "workspace/WorkspaceController.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <iostream>
#include <unistd.h>

using namespace zenspan;

namespace {

using testkit::waitUntil;

class SwitchStackingX11 : public ::testing::Test {
protected:
    void SetUp() override {
        conn = testkit::x11Session();
        if (!conn)
            GTEST_SKIP() << "needs an X server with an EWMH window manager (scripts/test)";
        entries.emplace(testkit::TestEntries::Installed::leftOut);
        tag = QString::number(::getpid());
        prefix = QStringLiteral("zenspan-test-stacking-%1-").arg(tag);
        termClass = QStringLiteral("ZenspanStackTerm") + tag;
        ASSERT_TRUE(entries->write(idOf("term"), QStringLiteral("Name=Stack Term\nExec=xterm -class %1 -T \"%2\" -geometry 60x12+100+100 "
                                                                 "-e sleep 3600\nStartupWMClass=%1\n")
                                                      .arg(termClass, titleOf("a1"))));
        ASSERT_TRUE(entries->write(idOf("side"), QStringLiteral("Name=Stack Side\nExec=xterm -class ZenspanStackSide%1 -T \"%2\" "
                                                                 "-geometry 50x10+700+500 -e sleep 3600\nStartupWMClass=ZenspanStackSide%1\n")
                                                      .arg(tag, titleOf("side"))));
        world = std::make_unique<testkit::LiveX11World>(conn, prefix, SystemClock::shared());
        ASSERT_TRUE(world->container);
    }

    void TearDown() override {
        if (world) {
            world->controller.reset();
            world->container.reset();
        }
        for (qint32 pid : started)
            testkit::endProcess(pid);
        entries.reset();
    }

    QString idOf(const QString& name) const { return prefix + name; }
    QString titleOf(const QString& name) const { return QStringLiteral("Zenspan stacking %1 %2").arg(name, tag); }

    std::optional<LiveWindow> windowTitled(const QString& title) {
        for (const LiveWindow& w : world->windows->allWindows(false))
            if (w.title == title)
                return w;
        return std::nullopt;
    }
    void launch(const QString& name) {
        const auto url = world->workspace.urlForApplication(idOf(name));
        ASSERT_TRUE(url);
        const OpenResult opened = QCoro::waitFor(world->workspace.openApplication(*url, {}));
        ASSERT_TRUE(opened.succeeded) << opened.errorText.toStdString();
        if (opened.application)
            started.append(opened.application->processIdentifier);
    }
    // One more terminal window of its own process.
    void startTerm(const QString& name) {
        testkit::XtermOptions options;
        options.title = titleOf(name);
        options.geometry = QStringLiteral("60x12+400+300");
        options.windowClass = termClass;
        const qint64 pid = testkit::startDetachedXterm(options);
        ASSERT_TRUE(pid);
        started.append(qint32(pid));
    }
    bool place(const QString& name, const QRectF& frame) {
        const auto w = windowTitled(titleOf(name));
        return w && world->windows->setFrame(*w, frame);
    }

    // A workspace of the applications `apps` holding only the windows named in `keep`, captured
    // from the windows as they are now.
    Workspace* captured(const QString& workspaceName, const QStringList& apps, const QStringList& keep) {
        auto* w = new Workspace(workspaceName, WorkspaceColor::blue, QStringLiteral("star"), 0, SystemClock::shared().now());
        SqliteSnapshotStore store(*world->container->mainContext());
        store.insertWorkspace(w);
        int order = 0;
        for (const QString& app : apps)
            w->addLaunchProfile(new LaunchProfile(idOf(app), app, order++));
        const auto result = QCoro::waitFor(
            world->controller->makeCaptureCoordinator()->updateSnapshot(w, store, SystemClock::shared().now()));
        EXPECT_TRUE(result.ok());
        QStringList keptTitles;
        for (const QString& name : keep)
            keptTitles.append(titleOf(name));
        for (WindowEntry* entry : w->windowsInOrder())
            if (!keptTitles.contains(entry->title()))
                store.deleteWindowEntry(entry);
        EXPECT_TRUE(store.save().ok());
        EXPECT_EQ(w->windows().size(), keep.size()) << workspaceName.toStdString();
        return w;
    }

    // The window manager's stacking, top first, as titles of this test's windows.
    QStringList stackingTopFirst() {
        QStringList out;
        const std::vector<xcb_window_t> stacking = conn->clientListStacking();
        const auto windows = conn->readWindows(stacking, X11Field::Title);
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (it->title.endsWith(QLatin1Char(' ') + tag) && it->title.startsWith(QStringLiteral("Zenspan stacking ")))
                out.append(it->title);
        return out;
    }
    // Whether every window of `upper` lies above every window of `lower`.
    ::testing::AssertionResult above(const QStringList& upper, const QStringList& lower) {
        const QStringList order = stackingTopFirst();
        for (const QString& u : upper)
            for (const QString& l : lower) {
                const qsizetype iu = order.indexOf(titleOf(u)), il = order.indexOf(titleOf(l));
                if (iu < 0 || il < 0 || iu > il)
                    return ::testing::AssertionFailure() << u.toStdString() << " is not above " << l.toStdString()
                                                         << "; top first: " << order.join(QStringLiteral(" | ")).toStdString();
            }
        return ::testing::AssertionSuccess();
    }
    bool hidden(const QString& name) {
        const auto w = windowTitled(titleOf(name));
        return w && w->isMinimized;
    }

    // Switches, and says how long it took.
    qint64 switchTo(Workspace* w) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(world->controller->switchTo(w));
        const qint64 ms = timer.elapsed();
        world->controller->setPresentedReport(std::nullopt);
        std::cout << "[ switch ] " << w->name().toStdString() << " under " << conn->windowManagerName().toStdString()
                  << ": " << ms << " ms" << std::endl;
        return ms;
    }

    X11Connection* conn = nullptr;
    std::optional<testkit::TestEntries> entries;
    QString tag, prefix, termClass;
    QList<qint32> started;
    std::unique_ptr<testkit::LiveX11World> world;
};

TEST_F(SwitchStackingX11, TheSwitchedToWindowsEndAboveTheOthersAndTheOtherAppIsHidden) {
    if (!testkit::rightMonitorPresent(conn))
        GTEST_SKIP() << "needs the session's RIGHT monitor";
    launch(QStringLiteral("term"));
    launch(QStringLiteral("side"));
    for (const QString& name : {QStringLiteral("a2"), QStringLiteral("b1"), QStringLiteral("b2")})
        startTerm(name);
    for (const QString& name : {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("side")})
        ASSERT_TRUE(waitUntil([&] { return windowTitled(titleOf(name)).has_value(); }, 20000)) << name.toStdString();

    // Each workspace has a window on LEFT and one on RIGHT; the two workspaces' windows overlap.
    const QRectF a2OnRight(2300, 200, 600, 300);
    ASSERT_TRUE(place(QStringLiteral("a1"), QRectF(100, 100, 600, 300)));
    ASSERT_TRUE(place(QStringLiteral("a2"), a2OnRight));
    ASSERT_TRUE(place(QStringLiteral("b1"), QRectF(200, 150, 600, 300)));
    ASSERT_TRUE(place(QStringLiteral("b2"), QRectF(2400, 250, 600, 300)));
    ASSERT_TRUE(place(QStringLiteral("side"), QRectF(600, 500, 500, 250)));
    const QRectF savedA2 = windowTitled(titleOf("a2"))->frame;
    const QRectF right = world->appState->connectedDisplays().size() == 2 ? world->appState->connectedDisplays()[1].frame
                                                                           : QRectF(1920, 0, 1920, 1200);
    ASSERT_TRUE(right.contains(savedA2)) << "the window manager kept a2 off RIGHT: " << savedA2.x() << "," << savedA2.y();

    Workspace* a = captured(QStringLiteral("A"), {QStringLiteral("term"), QStringLiteral("side")},
                            {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("side")});
    Workspace* b = captured(QStringLiteral("B"), {QStringLiteral("term")}, {QStringLiteral("b1"), QStringLiteral("b2")});
    const QStringList inA{QStringLiteral("a1"), QStringLiteral("a2")};
    const QStringList inB{QStringLiteral("b1"), QStringLiteral("b2")};

    const quint64 unansweredBefore = conn->unansweredWaits();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        switchTo(b);
        EXPECT_TRUE(above(inB, inA));
        // The application outside B is hidden (Mutter plays its minimize animation first, after
        // the switch has ended).
        EXPECT_TRUE(waitUntil([&] { return hidden(QStringLiteral("side")); }, 5000));

        switchTo(a);
        EXPECT_FALSE(hidden(QStringLiteral("side")));
        EXPECT_TRUE(above(inA, inB));
        EXPECT_TRUE(above({QStringLiteral("side")}, inB));
        const auto a2 = windowTitled(titleOf("a2"));
        ASSERT_TRUE(a2);
        EXPECT_TRUE(right.contains(a2->frame)) << a2->frame.x() << "," << a2->frame.y();
        EXPECT_NEAR(a2->frame.x(), savedA2.x(), 2);
        EXPECT_NEAR(a2->frame.y(), savedA2.y(), 2);
    }
    // Every wait for the window manager got its answer: none held the switch for its time-out.
    EXPECT_EQ(conn->unansweredWaits(), unansweredBefore);
}

} // namespace
