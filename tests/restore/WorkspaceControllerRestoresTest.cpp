// The restores outside a switch: carrying an edited window's content to its live window, putting
// back the windows of a display that came back, applying layout edits, deciding whether they
// need activation, and turning a snapshot's window back into a window entry.

#include "RestoreWorld.h"

#include "workspace/WorkspaceDisplays.h"

#include <QSignalSpy>

using namespace zenspan;
using namespace zenspan::restoretest;

namespace {

const QString kEditor = QStringLiteral("org.example.Editor");
const QString kChrome = QStringLiteral("com.google.Chrome");
// Where a window saved at the default unit frame goes on LEFT and on RIGHT.
const QRectF kOnLeft(480, 300, 960, 600);
const QRectF kOnRight(1920 + 480, 300, 960, 600);

WindowState browser(const QStringList& urls, qint64 active = 0, bool isPrivate = false) {
    return WindowState(BrowserWindowState{urls, active, isPrivate});
}

WindowState terminal(const QString& folder) {
    return WindowState(TerminalWindowState{{folder}, std::nullopt});
}

class WorkspaceControllerRestores : public RestoreWorld {};

TEST_F(WorkspaceControllerRestores, EditedBrowserTabsReplaceTheLiveTabsInPlaceAndAFailedUpdateReopens) {
    const qint32 chrome = runApp(kChrome);
    const AXElement docs = addWindow(chrome, QStringLiteral("Docs"), QRectF(100, 100, 800, 600));
    WindowLayout saved = layout(kChrome, QStringLiteral("Docs"));
    saved.state = browser({QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")});
    WindowLayout edited = saved;
    edited.state = browser({QStringLiteral("https://c.example/"), QStringLiteral("https://d.example/")}, 1, true);
    Workspace* w = storedWorkspace(QStringLiteral("Web"), {saved});
    zenspanActive = true;

    ASSERT_TRUE(finish(controller->restoreWindow(edited, saved, w)));
    // One update of the window found by its frame, with the edited addresses only.
    ASSERT_EQ(runner->scripts.size(), 1);
    const QString script = runner->scripts[0];
    EXPECT_TRUE(script.contains(QStringLiteral("https://c.example/")));
    EXPECT_TRUE(script.contains(QStringLiteral("https://d.example/")));
    EXPECT_FALSE(script.contains(QStringLiteral("https://a.example/")));
    EXPECT_TRUE(script.contains(QStringLiteral("{x: 100, y: 100, width: 800, height: 600}")));
    // Nothing else happened to the window; no restore ran.
    EXPECT_TRUE(ax.exists(docs));
    EXPECT_EQ(ax.frameOf(docs), QRectF(100, 100, 800, 600));
    EXPECT_EQ(broughtToFront, 1);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->restoreEndedAt(), clock.now());

    // The browser refuses the update: the window is closed and opened again from the edited
    // layout (which the browser refuses too: a skipped window, shown to nobody).
    runner->fails = true;
    runner->scripts.clear();
    ASSERT_TRUE(finish(controller->restoreWindow(edited, saved, w)));
    EXPECT_FALSE(ax.exists(docs));
    EXPECT_GE(runner->scripts.size(), 2);
    EXPECT_EQ(controller->presentedReport(), std::nullopt);
    EXPECT_EQ(broughtToFront, 2);

    // The only browser window shows something else: paired by order alone, its tabs are not
    // replaced and it stays open; the edited window is opened anew.
    runner->fails = false;
    runner->scripts.clear();
    const AXElement other = addWindow(chrome, QStringLiteral("Mail inbox"), QRectF(200, 200, 800, 600));
    ASSERT_TRUE(finish(controller->restoreWindow(edited, saved, w)));
    EXPECT_TRUE(ax.exists(other));
    for (const QString& s : runner->scripts)
        EXPECT_FALSE(s.contains(QStringLiteral("{x: 200, y: 200, width: 800, height: 600}"))) << s.toStdString();
}

TEST_F(WorkspaceControllerRestores, AnEditedContentClosesOnlyAWindowPairedByWhatItShows) {
    struct Case {
        const char* name;
        QString savedTitle;
        std::optional<QString> savedDocument;
        std::optional<QString> liveTitle;   // none: the application shows no window
        std::optional<QString> liveDocument;
        bool closed;
    };
    const QList<Case> cases{
        {"same title", "~/src", {}, "~/src", {}, true},
        {"similar title", "build zenspan", {}, "zenspan build log", {}, true},
        {"same document", "left", "file:///tmp/a.txt", "right", "file:///tmp/a.txt", true},
        // Paired only because it is the application's first window: it may hold the user's
        // work, so it stays open and the edited window opens beside it.
        {"order alone", "~/src", {}, "htop", {}, false},
        {"no live window", "~/src", {}, std::nullopt, {}, false},
    };
    Workspace* w = storedWorkspace(QStringLiteral("Shell"));
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("org.example.Term%1").arg(i);
        content->handled.insert(id);
        const qint32 pid = runApp(id);
        std::optional<AXElement> live;
        if (c.liveTitle) {
            FakeWindow fw = FakeWindow::make(QStringLiteral("live%1").arg(i), *c.liveTitle, QRectF(10, 10, 300, 200));
            fw.document = c.liveDocument;
            live = ax.addWindow(pid, fw);
        }
        WindowLayout saved = layout(id, c.savedTitle);
        saved.document = c.savedDocument;
        saved.state = terminal(QStringLiteral("/old"));
        WindowLayout edited = saved;
        edited.state = terminal(QStringLiteral("/new"));

        std::optional<Clock::Instant> reopenedAt;
        std::optional<AXElement> reopened;
        content->onReopen = [&](const WindowState&, const QString&) {
            reopenedAt = clock.monotonicNow();
            reopened = ax.addWindow(pid, FakeWindow::make(QStringLiteral("new%1").arg(i), QStringLiteral("new"),
                                                          QRectF(0, 0, 100, 100)));
        };
        const Clock::Instant t0 = clock.monotonicNow();

        ASSERT_TRUE(finish(controller->restoreWindow(edited, saved, w)));
        if (live)
            EXPECT_EQ(ax.exists(*live), !c.closed);
        // Reopened after the 0.4 s pause that follows a close, at once otherwise, and placed
        // at the saved frame.
        ASSERT_TRUE(reopenedAt);
        EXPECT_EQ(*reopenedAt - t0, c.closed ? Duration(400ms) : Duration(0));
        ASSERT_TRUE(reopened);
        EXPECT_EQ(ax.frameOf(*reopened), kOnLeft);
        EXPECT_FALSE(controller->isBusy());
        EXPECT_EQ(controller->presentedReport(), std::nullopt);
    }
}

// Applied folders of a terminal that ends with its only window: one window per folder comes
// back, never one more from a plain start.
TEST_F(WorkspaceControllerRestores, AppliedTerminalFoldersOpenOneWindowEachAndNoOther) {
    const QString id = QStringLiteral("org.example.Terminal");
    content->handled = {id};
    content->starting = {id};
    const qint32 pid = runApp(id);
    addWindow(pid, QStringLiteral("~/a"), QRectF(10, 10, 300, 200));
    WindowLayout saved = layout(id, QStringLiteral("~/a"));
    saved.state = terminal(QStringLiteral("/a"));
    WindowLayout edited = saved;
    edited.state = WindowState(TerminalWindowState{{QStringLiteral("/a"), QStringLiteral("/b")}, std::nullopt});
    Workspace* w = storedWorkspace(QStringLiteral("Shell"), {saved});
    onLaunch[id] = {{FakeWindow::make(QStringLiteral("plain"), QStringLiteral("~"), QRectF(0, 0, 100, 100)),
                     Duration(0)}};
    qint32 next = 80;
    content->onReopen = [&](const WindowState& state, const QString&) {
        for (const QString& folder : state.terminal()->directories) {
            const qint32 p = next++;
            platform.addRunning(p, id, QStringLiteral("Terminal"));
            ax.addApplication(p);
            ax.addWindow(p, FakeWindow::make(folder, folder, QRectF(0, 0, 100, 100)));
        }
    };

    Started s = start(controller->restoreWindow(edited, saved, w));
    ASSERT_FALSE(*s.done);
    platform.removeRunning(pid);  // its only window closed
    ASSERT_TRUE(clock.runUntil([&] { return *s.done; }, 2min));
    QList<qint32> terminals;
    for (const RunningApplication& app : platform.runningApplications())
        if (app.bundleIdentifier == id)
            terminals.append(app.processIdentifier);
    EXPECT_EQ(terminals, (QList<qint32>{80, 81}));
    EXPECT_EQ(content->reopened.size(), 1);
}

TEST_F(WorkspaceControllerRestores, AWorkspaceDeletedWhileAnEditedWindowReopensEndsCleanly) {
    const QString id = QStringLiteral("org.example.Terminal");
    const qint32 pid = runApp(id);
    addWindow(pid, QStringLiteral("~/src"), QRectF(10, 10, 300, 200));
    WindowLayout saved = layout(id, QStringLiteral("~/src"));
    saved.state = terminal(QStringLiteral("/old"));
    WindowLayout edited = saved;
    edited.state = terminal(QStringLiteral("/new"));
    Workspace* w = storedWorkspace(QStringLiteral("Shell"), {saved});

    Started s = start(controller->restoreWindow(edited, saved, w));
    ASSERT_FALSE(*s.done);   // in the pause after closing
    deleteWorkspace(w);
    ASSERT_TRUE(clock.runUntil([&] { return *s.done; }, 2min));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_TRUE(controller->restoreEndedAt());
}

TEST_F(WorkspaceControllerRestores, TheWindowsOfADisplayThatCameBackArePutBackAndRaised) {
    const qint32 editor = runApp(kEditor);
    const AXElement a = addWindow(editor, QStringLiteral("Alpha"), QRectF(0, 0, 300, 200));
    const AXElement b = addWindow(editor, QStringLiteral("Beta"), QRectF(10, 10, 300, 200));
    Workspace* w = storedWorkspace(QStringLiteral("Two"), {layout(kEditor, QStringLiteral("Alpha"), 1),
                                                           layout(kEditor, QStringLiteral("Beta"), 1),
                                                           layout(kEditor, QStringLiteral("Gamma"), 1)});
    QSignalSpy busy(controller.get(), &WorkspaceController::busyChanged);

    // Nothing to put back: nothing is marked.
    ASSERT_TRUE(finish(controller->restoreWindows({}, w)));
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(controller->restoreEndedAt(), std::nullopt);

    zenspanActive = true;
    ax.log().clear();
    ASSERT_TRUE(finish(controller->restoreWindows(windowsResolvingTo(*w, display(1)), w)));
    EXPECT_EQ(ax.frameOf(a), kOnRight);
    EXPECT_EQ(ax.frameOf(b), kOnRight);
    EXPECT_EQ(ax.log().filtered({QStringLiteral("do ")}).filter(QStringLiteral("AXRaise")).size(), 2);
    EXPECT_EQ(platform.activated(), QList<qint32>{editor});
    EXPECT_EQ(broughtToFront, 0);
    // Gamma was skipped (not found): skipped windows alone present nothing here.
    EXPECT_EQ(controller->presentedReport(), std::nullopt);
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(controller->restoreEndedAt(), clock.now());

    // Without the Accessibility permission every window is skipped: still nothing presented.
    ax.setTrusted(false);
    ASSERT_TRUE(finish(controller->restoreWindows(windowsResolvingTo(*w, display(1)), w)));
    EXPECT_EQ(controller->presentedReport(), std::nullopt);
}

// A window applied alone goes to the display the whole layout gives it, as the Layout diagram
// shows it: two saved displays that are not connected, of the size of LEFT and RIGHT, stand on
// LEFT and RIGHT in saved order, so the second one's window goes to RIGHT.
TEST_F(WorkspaceControllerRestores, AWindowAppliedAloneGoesToTheDisplayTheWholeLayoutGivesIt) {
    const qint32 editor = runApp(kEditor);
    addWindow(editor, QStringLiteral("Alpha"), QRectF(0, 0, 300, 200));
    const AXElement b = addWindow(editor, QStringLiteral("Beta"), QRectF(10, 10, 300, 200));
    WindowLayout alpha = layout(kEditor, QStringLiteral("Alpha")), beta = layout(kEditor, QStringLiteral("Beta"));
    alpha.display = DisplayRef{QStringLiteral("00000000-0000-0000-0000-0000000000F1"), QStringLiteral("OLD ONE"), 1920, 1200};
    beta.display = DisplayRef{QStringLiteral("00000000-0000-0000-0000-0000000000F2"), QStringLiteral("OLD TWO"), 1920, 1200};
    Workspace* w = storedWorkspace(QStringLiteral("Moved"), {alpha, beta});
    ASSERT_TRUE(finish(controller->applyLayout({1}, w)));
    EXPECT_EQ(ax.frameOf(b), kOnRight);
}

TEST_F(WorkspaceControllerRestores, LayoutEditsPresentFailuresOnlyWhenAppliedWithActivation) {
    const qint32 editor = runApp(kEditor);
    const AXElement draft = addWindow(editor, QStringLiteral("Draft"), QRectF(0, 0, 300, 200));
    const qint32 viewer = runApp(QStringLiteral("org.example.Viewer"));
    FakeWindow stuck = FakeWindow::make(QStringLiteral("stuck"), QStringLiteral("Stuck"), QRectF(0, 0, 300, 200));
    stuck.positionWritable = false;
    ax.addWindow(viewer, stuck);
    const QString notes = QStringLiteral("org.example.Notes");
    platform.install(notes, QStringLiteral("Notes"));
    onLaunch[notes] = {{FakeWindow::make(QStringLiteral("n"), QStringLiteral("Notes"), QRectF(0, 0, 300, 200)), 1s}};
    Workspace* w = storedWorkspace(QStringLiteral("Edit"), {layout(QStringLiteral("org.example.Viewer"), QStringLiteral("Stuck")),
                                                            layout(kEditor, QStringLiteral("Draft"), 1),
                                                            layout(notes, QStringLiteral("Notes"))});
    zenspanActive = true;

    // Raising without activation: the failure is dropped; invalid indices are ignored.
    ASSERT_TRUE(finish(controller->applyLayout({0, 1, 7, -1}, w)));
    EXPECT_EQ(ax.frameOf(draft), kOnRight);
    EXPECT_EQ(controller->presentedReport(), std::nullopt);
    EXPECT_TRUE(platform.activated().isEmpty());
    EXPECT_EQ(broughtToFront, 0);

    // With activation the failure is shown.
    ASSERT_TRUE(finish(controller->applyLayoutActivating({0}, w)));
    ASSERT_TRUE(controller->presentedReport());
    EXPECT_EQ(controller->presentedReport()->workspaceName, QStringLiteral("Edit"));
    EXPECT_EQ(controller->presentedReport()->report.failedWindowCount(), 1);
    EXPECT_EQ(broughtToFront, 0);
    controller->setPresentedReport(std::nullopt);

    // A selection of invalid indices still runs and ends.
    clock.advance(1min);
    ASSERT_TRUE(finish(controller->applyLayoutActivating({3, 9}, w)));
    EXPECT_EQ(controller->restoreEndedAt(), clock.now());
    EXPECT_EQ(controller->presentedReport(), std::nullopt);

    // Zenspan comes back to the front only after an application was launched.
    ASSERT_TRUE(finish(controller->applyLayoutActivating({2}, w)));
    EXPECT_EQ(broughtToFront, 1);
    EXPECT_EQ(controller->presentedReport(), std::nullopt);
}

TEST_F(WorkspaceControllerRestores, AWindowAddedForAnApplicationWithASavedWindowOpensANewOne) {
    // One xterm, saved and live at the default frame; the editor adds a window of it in front,
    // centred, and applies the application's saved windows together.
    const QString xterm = QStringLiteral("org.example.XTerm");
    const qint32 pid = runApp(xterm);
    const AXElement shell = addWindow(pid, QStringLiteral("shell"), kOnLeft);
    WindowLayout added = layout(xterm, QString(), 0, {0.25, 0.125, 0.5, 0.75});
    Workspace* w = storedWorkspace(QStringLiteral("Term"), {added, layout(xterm, QStringLiteral("shell"))});
    int opened = 0;
    launch->onNewWindow = [&](const QString& bundleID) {
        ++opened;
        detach(showLater(&clock, &ax, pid, FakeWindow::make(QStringLiteral("second"), QStringLiteral("xterm"),
                                                            QRectF(0, 0, 400, 300)),
                         300ms));
    };

    ASSERT_TRUE(finish(controller->applyLayoutActivating({0, 1}, w)));
    EXPECT_EQ(opened, 1);
    // The window that was there keeps its place; the new one takes the added frame.
    EXPECT_EQ(ax.frameOf(shell), kOnLeft);
    const QList<AXElement> windows = ax.windowsOf(pid);
    ASSERT_EQ(windows.size(), 2);
    const AXElement second = windows[0] == shell ? windows[1] : windows[0];
    EXPECT_EQ(ax.frameOf(second), QRectF(480, 150, 960, 900));
    EXPECT_EQ(controller->presentedReport(), std::nullopt);
}

TEST_F(WorkspaceControllerRestores, LayoutEditsNeedActivationForHiddenAppsAndMinimizedWindows) {
    const qint32 hidden = runApp(QStringLiteral("org.example.Hidden"), true);
    addWindow(hidden, QStringLiteral("H"), QRectF(0, 0, 300, 200));
    const qint32 mini = runApp(QStringLiteral("org.example.Mini"));
    addWindow(mini, QStringLiteral("M1"), QRectF(0, 0, 300, 200));
    FakeWindow minimized = FakeWindow::make(QStringLiteral("m2"), QStringLiteral("M2"), QRectF(0, 0, 300, 200));
    minimized.minimized = true;
    ax.addWindow(mini, minimized);
    const qint32 plain = runApp(QStringLiteral("org.example.Plain"));
    addWindow(plain, QStringLiteral("P"), QRectF(0, 0, 300, 200));
    Workspace* w = storedWorkspace(QStringLiteral("Mixed"), {layout(QStringLiteral("org.example.Hidden"), QStringLiteral("H")),
                                                             layout(QStringLiteral("org.example.Mini"), QStringLiteral("M1")),
                                                             layout(QStringLiteral("org.example.Plain"), QStringLiteral("P")),
                                                             layout(QStringLiteral("org.example.Absent"), QStringLiteral("A"))});
    struct Case {
        QList<int> indices;
        bool needed;
    };
    const QList<Case> cases{{{0}, true},     {{1}, true},  {{2}, false}, {{3}, false},
                            {{2, 3}, false}, {{2, 1}, true}, {{}, false},  {{99, -1}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.indices.begin(), c.indices.end())));
        EXPECT_EQ(controller->needsActivation(c.indices, *w), c.needed);
    }
    EXPECT_FALSE(controller->isBusy());
}

TEST(CopySnapshotWindow, CopiesTheLayoutAndTakesOnlyThePictureAndIdentityThatExist) {
    WindowLayout l;
    l.bundleID = QStringLiteral("org.example.Editor");
    l.appName = QStringLiteral("Editor");
    l.title = QStringLiteral("Draft");
    l.display = DisplayRef{QStringLiteral("uuid-r"), QStringLiteral("RIGHT"), 1920, 1200};
    l.frame = UnitRect{0.1, 0.2, 0.3, 0.4};
    l.document = QStringLiteral("file:///tmp/draft.txt");
    l.state = WindowState(ProjectWindowState{QStringLiteral("/tmp")});
    l.tab = SavedTab{2, 1, true};
    const QUuid first = QUuid::createUuid();
    const QList<std::optional<QByteArray>> pictures{QByteArray("p0"), std::nullopt};
    const QList<std::optional<QUuid>> identities{first, std::nullopt};

    struct Case {
        int position;
        std::optional<QByteArray> picture;
        std::optional<QUuid> identity;
    };
    // Positions 3 and -1 lie beyond both lists: no picture and, rather than a crash, no
    // identity.
    const QList<Case> cases{{0, QByteArray("p0"), first}, {1, std::nullopt, std::nullopt},
                            {3, std::nullopt, std::nullopt}, {-1, std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const std::unique_ptr<WindowEntry> e = WorkspaceController::copySnapshotWindow(l, c.position, pictures, identities);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->layout(), l);
        EXPECT_EQ(e->order(), c.position);
        EXPECT_TRUE(e->placedHere());
        EXPECT_EQ(e->workspace(), nullptr);
        EXPECT_EQ(e->thumbnailData(), c.picture);
        EXPECT_EQ(e->syncID(), c.identity);
    }
}

} // namespace
