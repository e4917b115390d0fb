// The window service of the application over the X11 backings, end to end.
#include "XtermHarness.h"

#include "fakes/FakePlatformWorkspace.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11WindowServer.h"
#include "services/AXWindowService.h"
#include "support/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace zenspan;
using zenspan::testing_x11::XtermHarness;

TEST(X11WindowService, ListsMovesRaisesAndClosesRealWindows) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    auto* a = xterms.start(XtermHarness::uniqueTitle("svc-a"), "50x10+150+650");
    auto* b = xterms.start(XtermHarness::uniqueTitle("svc-b"), "50x10+2400+650");
    ASSERT_TRUE(a && b);

    FakePlatformWorkspace workspace;
    workspace.setCurrentProcessIdentifier(::getpid());
    const RunningApplication appA = workspace.addRunning(a->pid, "xterm", "XTerm");
    const RunningApplication appB = workspace.addRunning(b->pid, "xterm", "XTerm");
    X11Accessibility ax(c);
    X11WindowServer server(c);
    AXWindowService service(ax, workspace, server, SystemClock::shared());

    const QList<LiveWindow> ofA = service.windows(appA, true);
    ASSERT_EQ(ofA.size(), 1);
    const LiveWindow wa = ofA.first();
    // A tiling window manager keeps every window in its tile, side by side, and minimizes none:
    // there the windows are listed, raised and closed, and neither moved nor minimized.
    const bool tiles = XtermHarness::windowsTile();
    EXPECT_EQ(wa.title, a->title);
    EXPECT_EQ(wa.handle.pid, a->pid);
    if (!tiles) {
        EXPECT_EQ(wa.frame.topLeft(), QPointF(150, 650));
    }
    EXPECT_FALSE(wa.isMinimized);
    EXPECT_FALSE(wa.tab);
    EXPECT_FALSE(wa.document);

    // Front to back: b came last, so it is in front.
    auto titles = [&] {
        QStringList out;
        for (const LiveWindow& w : service.allWindows(false))
            out.append(w.title);
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{b->title, a->title}));
    service.raise(wa);
    if (!tiles) {
        EXPECT_EQ(titles(), (QStringList{a->title, b->title}));

        // Moved onto the right monitor: the next listing has the new frame.
        ASSERT_TRUE(service.setFrame(wa, QRectF(2000, 100, 600, 400)));
        // (Fluxbox shows the move a moment before the new size.)
        EXPECT_TRUE(XtermHarness::seenAfterWrites([&] {
            const QRectF frame = service.windows(appA, true).first().frame;
            return frame.topLeft() == QPointF(2000, 100) && std::abs(frame.width() - 600) <= 12
                   && std::abs(frame.height() - 400) <= 20;
        }));
        const LiveWindow moved = service.windows(appA, true).first();
        EXPECT_EQ(moved.frame.topLeft(), QPointF(2000, 100));
        EXPECT_NEAR(moved.frame.width(), 600, 12);
        EXPECT_NEAR(moved.frame.height(), 400, 20);

        ASSERT_TRUE(service.setMinimized(moved, true));
        EXPECT_TRUE(service.windows(appA, true).first().isMinimized);
        // Minimized windows follow the ones on screen.
        EXPECT_EQ(titles(), (QStringList{b->title, a->title}));
    }

    // Closing a minimized window needs no detour: the request reaches it as it is.
    ASSERT_TRUE(service.close(service.windows(appA, true).first()));
    ASSERT_TRUE(a->process->waitForFinished(5000));
    EXPECT_EQ(a->process->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(XtermHarness::waitUntil([&] { return service.windows(appA, true).isEmpty(); }));
    EXPECT_EQ(service.windows(appB, true).size(), 1);
}

// With the desktop's running applications: windows are found under the process id the
// running-application list reports for their application, whichever process shows them.
TEST(X11WindowService, WindowsBelongToTheApplicationsTheDesktopLists) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    auto* a = xterms.start(XtermHarness::uniqueTitle("desk-a"), "40x8+500+800");
    auto* b = xterms.start(XtermHarness::uniqueTitle("desk-b"), "40x8+560+850");
    ASSERT_TRUE(a && b);

    LinuxPlatformWorkspace workspace(c);
    const X11WindowOwners owners = [&](std::span<const X11ClientWindow> w) { return workspace.applicationPids(w); };
    X11Accessibility ax(c, owners);
    X11WindowServer server(c);
    server.setWindowOwners(owners);
    AXWindowService service(ax, workspace, server, SystemClock::shared());

    // Both xterms are one application (same identity), listed under one process id.
    std::optional<RunningApplication> app;
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        for (const RunningApplication& r : workspace.runningApplications()) {
            const QList<LiveWindow> windows = service.windows(r, true);
            const auto has = [&](const QString& title) {
                return std::any_of(windows.begin(), windows.end(), [&](const LiveWindow& w) { return w.title == title; });
            };
            if (has(a->title) && has(b->title)) {
                app = r;
                return true;
            }
        }
        return false;
    }));
    for (const LiveWindow& w : service.windows(*app, true)) {
        EXPECT_EQ(w.handle.pid, app->processIdentifier);
        qint32 pid = 0;
        ASSERT_EQ(ax.pid(*w.handle.element, &pid), AXError::Success);
        EXPECT_EQ(pid, app->processIdentifier);
    }
    // The on-screen list names the same owner, so the windows take their places front to back
    // (b came last, so it is in front), although a's and b's processes differ from the
    // application's process id.
    EXPECT_TRUE(a->pid != app->processIdentifier || b->pid != app->processIdentifier);
    auto order = [&] {
        QStringList out;
        for (const LiveWindow& w : service.allWindows(false))
            if (w.title == a->title || w.title == b->title)
                out.append(w.title);
        return out;
    };
    EXPECT_EQ(order(), (QStringList{b->title, a->title}));
    for (const LiveWindow& w : service.windows(*app, true))
        if (w.title == a->title)
            service.raise(w);
    // (A tiling window manager keeps the windows side by side, stacked as they were.)
    if (!XtermHarness::windowsTile()) {
        EXPECT_EQ(order(), (QStringList{a->title, b->title}));
    }
}
