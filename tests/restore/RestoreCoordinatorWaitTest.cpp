// Waiting for the windows of launched applications and reopening windowless ones.

#include "restore/RestoreFakes.h"

namespace zenspan::pipelinetest {
namespace {

const QString kA = QStringLiteral("org.example.A");
const QString kB = QStringLiteral("org.example.B");

class RestoreCoordinatorWaitTest : public PipelineTest {
protected:
    LiveByApp waitFor(RestoreCoordinator& c, const QList<WindowLayout>& windows, const RunningApps& running,
                      const QSet<QString>& launched) {
        return runToCompletion(c.waitForWindows(windows, running, launched), clock).value_or(LiveByApp());
    }
    void reopenWindowless(RestoreCoordinator& c, const QList<WindowLayout>& windows, LiveByApp& live,
                          const RunningApps& running, const QSet<QString>& launched = {}) {
        EXPECT_TRUE(runToCompletion(c.reopenWindowlessApps(windows, live, running, launched), clock));
    }
    QStringList titles(const QList<LiveWindow>& windows) {
        QStringList out;
        for (const LiveWindow& w : windows)
            out.append(w.title);
        return out;
    }
};

// A launched application with two plain saved windows that shows none at first is looked at
// every 0.25 s, at most 40 times.
TEST_F(RestoreCoordinatorWaitTest, LaunchedApplicationIsLookedAtFortyTimesAtMost) {
    const RunningApp a = running(10, kA, QStringLiteral("A"));
    auto c = coordinator();
    const LiveByApp live = waitFor(*c, {saved(kA, QStringLiteral("A"), QStringLiteral("One")),
                                        saved(kA, QStringLiteral("A"), QStringLiteral("Two"))},
                                   {{kA, a}}, {kA});
    EXPECT_EQ(looksAt(10), 1 + 40);
    EXPECT_EQ(calls({QStringLiteral("sleep ")}).size(), 40);
    EXPECT_EQ(elapsed(), 10s);
    EXPECT_TRUE(live.value(kA).isEmpty());
}

// One that shows one of its two windows and no more is waited for only until its window count
// has stayed the same for 2 s; a count that grows starts that time again.
TEST_F(RestoreCoordinatorWaitTest, LaunchedApplicationShowingFewerWindowsIsWaitedForUntilItsCountSettles) {
    const RunningApp a = running(10, kA, QStringLiteral("A"));
    const QList<WindowLayout> windows{saved(kA, QStringLiteral("A"), QStringLiteral("One")),
                                      saved(kA, QStringLiteral("A"), QStringLiteral("Two")),
                                      saved(kA, QStringLiteral("A"), QStringLiteral("Three"))};
    window(10, QStringLiteral("a1"), QStringLiteral("One"));
    auto c = coordinator();
    LiveByApp live = waitFor(*c, windows, {{kA, a}}, {kA});
    EXPECT_EQ(looksAt(10), 1 + 8);
    EXPECT_EQ(elapsed(), 2s);
    EXPECT_EQ(titles(live.value(kA)), QStringList{QStringLiteral("One")});

    showWindowLater(&clock, &ax, 10, FakeWindow::make(QStringLiteral("a2"), QStringLiteral("Two"), {0, 0, 400, 300}), 400ms);
    auto again = coordinator();
    const Duration before = elapsed();
    live = waitFor(*again, windows, {{kA, a}}, {kA});
    // Looks at 0 (1 window), 0.25 (1), 0.5 (2: grew), 0.75 (2) ... 2.5 (2: settled).
    EXPECT_EQ(elapsed() - before, 2500ms);
    EXPECT_EQ(titles(live.value(kA)), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

// Windows the restore will not open by itself are asked for: one start of the application per
// missing plain window, then a wait for them; windows with documents or a windowless
// application are left to their own steps.
TEST_F(RestoreCoordinatorWaitTest, MissingPlainWindowsAreAskedForOncePerWindow) {
    const RunningApp a = running(10, kA, QStringLiteral("A"));
    const RunningApp b = running(11, kB, QStringLiteral("B"));
    window(10, QStringLiteral("a1"), QStringLiteral("One"));
    int asked = 0;
    launch->onOpenNewWindow = [&](const QString& id) {
        if (id == kA)
            showWindowLater(&clock, &ax, 10, FakeWindow::make(QStringLiteral("a%1").arg(2 + asked++), QStringLiteral("New"),
                                                              {0, 0, 400, 300}), 300ms);
    };
    QList<WindowLayout> windows{saved(kA, QStringLiteral("A"), QStringLiteral("One")),
                                saved(kA, QStringLiteral("A"), QStringLiteral("Two")),
                                saved(kA, QStringLiteral("A"), QStringLiteral("Three")),
                                saved(kA, QStringLiteral("A"), QStringLiteral("Doc")),
                                saved(kB, QStringLiteral("B"), QStringLiteral("x"))};
    windows[3].document = QStringLiteral("file:///srv/doc.txt");
    auto c = coordinator();
    LiveByApp live{{kA, c->windowsOf(a)}, {kB, {}}};
    EXPECT_TRUE(runToCompletion(c->openMissingWindows(windows, live, {{kA, a}, {kB, b}}), clock));
    EXPECT_EQ(calls({QStringLiteral("openNewWindow ")}),
              (QStringList{QStringLiteral("openNewWindow org.example.A"), QStringLiteral("openNewWindow org.example.A")}));
    EXPECT_EQ(live.value(kA).size(), 3);
    EXPECT_EQ(elapsed(), 500ms);
    EXPECT_TRUE(live.value(kB).isEmpty());
}

// A window that already stands for another saved window (content the content step paired with
// it, or a saved window outside a partial restore) is no window for a plain saved window: the
// application is asked for one.
TEST_F(RestoreCoordinatorWaitTest, AWindowThatStandsForAnotherSavedWindowIsNotFreeForAPlainOne) {
    struct Case {
        const char* what;
        bool withContent;   // a saved window with content comes first, paired with the live one
        bool taken;         // the live window stands for a saved window outside the restore
    };
    const Case cases[] = {
        {"paired with saved content", true, false},
        {"standing for a saved window outside the restore", false, true},
        {"free", false, false},
    };
    qint32 pid = 20;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString id = kA + QString::number(pid);
        const RunningApp app = running(pid, id, QStringLiteral("A"));
        window(pid, QStringLiteral("w%1").arg(pid), QStringLiteral("~/src"));
        int asked = 0;
        launch->onOpenNewWindow = [&, pid](const QString&) {
            ++asked;
            showWindowLater(&clock, &ax, pid, FakeWindow::make(QStringLiteral("n%1").arg(pid), QStringLiteral("New"),
                                                               {0, 0, 400, 300}), 300ms);
        };
        QList<WindowLayout> windows{saved(id, QStringLiteral("A"), QString())};
        if (k.withContent) {
            WindowLayout terminal = saved(id, QStringLiteral("A"), QStringLiteral("~/src"));
            terminal.state = WindowState(TerminalWindowState{{QStringLiteral("/home/u/src")}, std::nullopt});
            windows.prepend(terminal);
        }
        const LiveWindow first = coordinator()->windowsOf(app).first();
        RestoreCoordinator::Settings s = settings();
        if (k.taken)
            s.takenWindows = {WindowIdentity::of(first)};
        auto c = coordinator(std::move(s));
        ReopenRecord record;
        if (k.withContent)
            record.assigned.insert(0, first);
        LiveByApp live{{id, {first}}};
        EXPECT_TRUE(runToCompletion(c->openMissingWindows(windows, live, {{id, app}}, record), clock));
        EXPECT_EQ(asked, k.withContent || k.taken ? 1 : 0);
        EXPECT_EQ(live.value(id).size(), k.withContent || k.taken ? 2 : 1);
        ++pid;
    }
}

TEST_F(RestoreCoordinatorWaitTest, WaitEndsWhenTheExpectedWindowsShow) {
    const RunningApp a = running(10, kA, QStringLiteral("A"));
    showWindowLater(&clock, &ax, 10, FakeWindow::make(QStringLiteral("a1"), QStringLiteral("Tabs"), {0, 0, 400, 300}), 1100ms);
    QList<WindowLayout> windows{saved(kA, QStringLiteral("A"), QStringLiteral("Tabs"))};
    // Saved content counts as one expected window.
    windows[0].state = WindowState(BrowserWindowState{{QStringLiteral("https://a.example")}, 0, false});
    auto c = coordinator();
    const LiveByApp live = waitFor(*c, windows, {{kA, a}}, {kA});
    EXPECT_EQ(elapsed(), 1250ms);
    EXPECT_EQ(looksAt(10), 1 + 5);
    EXPECT_EQ(titles(live.value(kA)), QStringList{QStringLiteral("Tabs")});
}

TEST_F(RestoreCoordinatorWaitTest, OnlyLaunchedApplicationsWithPlainOrContentWindowsAreWaitedFor) {
    const RunningApp a = running(10, kA, QStringLiteral("A"));
    const RunningApp b = running(11, kB, QStringLiteral("B"));
    window(11, QStringLiteral("b1"), QStringLiteral("One"));
    QList<WindowLayout> windows{saved(kA, QStringLiteral("A"), QStringLiteral("Doc")),
                                saved(kB, QStringLiteral("B"), QStringLiteral("One")),
                                saved(kB, QStringLiteral("B"), QStringLiteral("Two")),
                                saved(QStringLiteral("org.example.Missing"), QStringLiteral("M"), QStringLiteral("x"))};
    // A's only window has a document: the documents step opens it, no window is expected.
    windows[0].document = QStringLiteral("file:///srv/doc.txt");
    auto c = coordinator();
    // B shows one of its two windows but ran before the restore: not waited for.
    const LiveByApp live = waitFor(*c, windows, {{kA, a}, {kB, b}}, {kA});
    EXPECT_EQ(elapsed(), 0s);
    EXPECT_EQ(looksAt(10), 1);
    EXPECT_EQ(looksAt(11), 1);
    EXPECT_TRUE(live.contains(kA));
    EXPECT_FALSE(live.contains(QStringLiteral("org.example.Missing")));
}

// A running application without windows is asked to reopen; its first window ends the wait.
TEST_F(RestoreCoordinatorWaitTest, WindowlessApplicationIsReopenedUntilItsFirstWindow) {
    const RunningApp a = running(10, kA, QStringLiteral("A"));
    launch->onOpenApp = [this](const QString&) {
        showWindowLater(&clock, &ax, 10, FakeWindow::make(QStringLiteral("a1"), QStringLiteral("New"), {0, 0, 400, 300}), 600ms);
    };
    auto c = coordinator();
    LiveByApp live{{kA, {}}};
    reopenWindowless(*c, {saved(kA, QStringLiteral("A"), QStringLiteral("x"))}, live, {{kA, a}});
    EXPECT_EQ(calls({QStringLiteral("openApp ")}), QStringList{QStringLiteral("openApp org.example.A")});
    EXPECT_EQ(looksAt(10), 4);
    EXPECT_EQ(elapsed(), 750ms);
    EXPECT_EQ(titles(live.value(kA)), QStringList{QStringLiteral("New")});
}

// One that never shows a window is looked at 41 times over 40 pauses, and applications are
// handled one after another in bundle-identifier order.
TEST_F(RestoreCoordinatorWaitTest, WindowlessApplicationsGetTenSecondsEachInIdentifierOrder) {
    const RunningApp a = running(10, kA, QStringLiteral("A"));
    const RunningApp b = running(11, kB, QStringLiteral("B"));
    auto c = coordinator();
    LiveByApp live{{kA, {}}, {kB, {}}};
    reopenWindowless(*c, {saved(kB, QStringLiteral("B"), QStringLiteral("x")), saved(kA, QStringLiteral("A"), QStringLiteral("y"))},
                     live, {{kA, a}, {kB, b}});
    EXPECT_EQ(looksAt(10), 41);
    EXPECT_EQ(looksAt(11), 41);
    EXPECT_EQ(calls({QStringLiteral("sleep ")}).size(), 80);
    EXPECT_EQ(elapsed(), 20s);
    const QStringList order = calls({QStringLiteral("openApp "), QStringLiteral("app 1")});
    EXPECT_EQ(order.first(), QStringLiteral("openApp org.example.A"));
    EXPECT_EQ(order.indexOf(QStringLiteral("openApp org.example.B")), 1 + 41);
    EXPECT_TRUE(live.value(kA).isEmpty());
}

TEST_F(RestoreCoordinatorWaitTest, ApplicationsWithWindowsOrLaunchedOrNotRunningAreNotReopened) {
    const RunningApp a = running(10, kA, QStringLiteral("A"));
    const RunningApp b = running(11, kB, QStringLiteral("B"));
    auto c = coordinator();
    LiveByApp live{{kA, {LiveWindow()}}, {kB, {}}};
    reopenWindowless(*c,
                     {saved(kA, QStringLiteral("A"), QStringLiteral("x")), saved(kB, QStringLiteral("B"), QStringLiteral("y")),
                      saved(QStringLiteral("org.example.C"), QStringLiteral("C"), QStringLiteral("z"))},
                     live, {{kA, a}, {kB, b}}, {kB});
    EXPECT_EQ(calls({QStringLiteral("openApp "), QStringLiteral("app ")}), QStringList());
    EXPECT_EQ(elapsed(), 0s);
}

} // namespace
} // namespace zenspan::pipelinetest
