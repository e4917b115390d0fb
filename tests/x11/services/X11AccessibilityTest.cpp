#include "XtermHarness.h"

#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11WindowServer.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <unistd.h>

using namespace zenspan;
using zenspan::testing_x11::XtermHarness;

namespace {

struct AxFixture : ::testing::Test {
    void SetUp() override {
        ZENSPAN_REQUIRE_X11();
        conn = XtermHarness::connection();
        ax = std::make_unique<X11Accessibility>(conn);
    }

    QRectF frameOf(const AXElement& e) {
        const auto p = ax->pointAttribute(e, ax::Position);
        const auto s = ax->sizeAttribute(e, ax::Size);
        return p && s ? QRectF(*p, *s) : QRectF();
    }

    // The character cell of an xterm: the window manager snaps sizes to it.
    QSize cellOf(xcb_window_t window) {
        xcb_size_hints_t hints{};
        if (!xcb_icccm_get_wm_normal_hints_reply(conn->xcb(), xcb_icccm_get_wm_normal_hints(conn->xcb(), window),
                                                 &hints, nullptr))
            return QSize(1, 1);
        return QSize(std::max(1, int(hints.width_inc)), std::max(1, int(hints.height_inc)));
    }

    X11Connection* conn = nullptr;
    std::unique_ptr<X11Accessibility> ax;
    XtermHarness xterms;
};

} // namespace

TEST_F(AxFixture, ListsAnApplicationsWindowsWithTitleFrameAndState) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("list-a"), "60x10+130+140");
    auto* b = xterms.start(XtermHarness::uniqueTitle("list-b"), "50x8+2100+300");
    ASSERT_TRUE(a && b);

    const auto windows = ax->elementsAttribute(ax->applicationElement(a->pid), ax::Windows);
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1); // b is another process
    const AXElement w = windows->first();
    EXPECT_EQ(w, X11Accessibility::windowElement(a->window));
    EXPECT_EQ(ax->textAttribute(w, ax::Title), a->title);
    EXPECT_EQ(ax->textAttribute(w, ax::Role), QString(ax::WindowRole));
    EXPECT_EQ(ax->textAttribute(w, ax::Subrole), QString(ax::StandardWindow));
    EXPECT_EQ(ax->boolAttribute(w, ax::Minimized), false);
    EXPECT_EQ(ax->boolAttribute(w, ax::FullScreen), false);
    EXPECT_FALSE(ax->attribute(w, ax::Document)); // no documents on this desktop
    EXPECT_FALSE(ax->elementAttribute(ax->applicationElement(a->pid), ax::MenuBar));
    qint32 pid = 0;
    ASSERT_EQ(ax->pid(w, &pid), AXError::Success);
    EXPECT_EQ(pid, a->pid);

    // The outer frame: the user position of -geometry is where the decorated frame starts
    // (north-west gravity), and the frame holds the client plus the decorations. (A tiling window
    // manager puts each window in its tile instead.)
    const bool tiles = XtermHarness::windowsTile();
    const QRectF frame = frameOf(w);
    if (!tiles) {
        EXPECT_EQ(frame.topLeft(), QPointF(130, 140));
    }
    const X11ClientWindow raw = conn->readWindow(a->window);
    EXPECT_EQ(frame.topLeft(), QPointF(raw.frame.topLeft()));
    EXPECT_EQ(frame.width(), raw.client.width() + raw.extents.left + raw.extents.right + 2 * raw.borderWidth);
    EXPECT_EQ(frame.height(), raw.client.height() + raw.extents.top + raw.extents.bottom + 2 * raw.borderWidth);
    // Decorations where the window manager draws them: its frame window is then larger than the
    // client (KWin without its decoration plugin draws none). One that does not list frame
    // extents (i3) tells none of its decorations.
    const xcb_window_t frameWindow = [&] {
        xcb_window_t wnd = a->window;
        for (int level = 0; level < 8; ++level) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn->xcb(), xcb_query_tree(conn->xcb(), wnd), nullptr);
            const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
            std::free(tree);
            if (parent == XCB_WINDOW_NONE || parent == conn->root())
                break;
            wnd = parent;
        }
        return wnd;
    }();
    xcb_get_geometry_reply_t* outer = xcb_get_geometry_reply(conn->xcb(), xcb_get_geometry(conn->xcb(), frameWindow), nullptr);
    ASSERT_TRUE(outer);
    const bool decorated = outer->height > raw.client.height();
    std::free(outer);
    if (decorated && conn->supports(conn->atoms()._NET_FRAME_EXTENTS))
        EXPECT_GT(raw.extents.top, 0);
    else
        EXPECT_EQ(raw.extents, X11FrameExtents{});

    const auto other = ax->elementsAttribute(ax->applicationElement(b->pid), ax::Windows);
    ASSERT_TRUE(other && other->size() == 1);
    if (!tiles) {
        EXPECT_EQ(frameOf(other->first()).topLeft(), QPointF(2100, 300)); // on the right monitor
    }

    // Nothing for a process without windows; a vanished window is an invalid element.
    EXPECT_EQ(ax->elementsAttribute(ax->applicationElement(::getpid()), ax::Windows), QList<AXElement>{});
    AXValue v;
    EXPECT_EQ(ax->copyAttributeValue(X11Accessibility::windowElement(0x3fffff0), ax::Title, &v),
              AXError::InvalidElement);
}

TEST_F(AxFixture, ReadsFollowChangesMadeByOtherClients) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("follow"), "40x8+200+200");
    ASSERT_TRUE(a);
    const AXElement app = ax->applicationElement(a->pid);
    const AXElement w = X11Accessibility::windowElement(a->window);
    ASSERT_EQ(ax->textAttribute(w, ax::Title), a->title);

    const QString renamed = a->title + "-renamed";
    XtermHarness::run("xdotool", {"set_window", "--name", renamed, QString::number(a->window)});
    XtermHarness::run("xdotool", {"windowmove", QString::number(a->window), "333", "222"});
    // A listing of the application and the reads after it see both changes (no stale reads
    // kept from before).
    EXPECT_TRUE(XtermHarness::waitUntil([&] {
        ax->elementsAttribute(app, ax::Windows);
        return ax->textAttribute(w, ax::Title) == renamed;
    }));
    // (A tiling window manager keeps the window in its tile: the read agrees with the server.)
    const bool tiles = XtermHarness::windowsTile();
    EXPECT_TRUE(XtermHarness::waitUntil([&] {
        ax->elementsAttribute(app, ax::Windows);
        const X11ClientWindow raw = conn->readWindow(a->window);
        return frameOf(w) == QRectF(raw.frame) && (tiles || raw.frame.topLeft() == QPoint(333, 222));
    }));
}

// Under a hold, reads answer from one listing: a change another client makes meanwhile shows
// once the hold ends, and a change this process asks for shows at once.
TEST_F(AxFixture, ReadsUnderAHoldShareOneListingAndStillSeeOwnWrites) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("hold"), "40x8+200+200");
    ASSERT_TRUE(a);
    const AXElement w = X11Accessibility::windowElement(a->window);
    const QString renamed = a->title + "-renamed";
    {
        const ReadHold hold = ax->holdWindowReads();
        ASSERT_EQ(ax->textAttribute(w, ax::Title), a->title);
        XtermHarness::run("xdotool", {"set_window", "--name", renamed, QString::number(a->window)});
        // The change has reached this connection: still the listing the hold began with.
        ASSERT_TRUE(conn->roundTrip());
        EXPECT_EQ(ax->textAttribute(w, ax::Title), a->title);
        X11WindowServer server(conn);
        const auto listed = server.onScreenWindows().value_or(QList<WindowServerWindow>{});
        const auto it = std::find_if(listed.begin(), listed.end(),
                                     [&](const WindowServerWindow& e) { return e.number == a->window; });
        ASSERT_NE(it, listed.end());
        EXPECT_EQ(it->name, a->title);

        // A move of ours is read back at once, and with it what changed meanwhile (where the
        // window manager answers a wait: one that answers none has not moved it yet).
        ASSERT_EQ(ax->setAttributeValue(w, ax::Position, QPointF(300, 250)), AXError::Success);
        if (XtermHarness::readsAfterWritesAreSettled()) {
            EXPECT_EQ(frameOf(w).topLeft(), QPointF(300, 250));
            EXPECT_EQ(ax->textAttribute(w, ax::Title), renamed);
        }
    }
    XtermHarness::run("xdotool", {"set_window", "--name", a->title, QString::number(a->window)});
    EXPECT_TRUE(XtermHarness::waitUntil([&] { return ax->textAttribute(w, ax::Title) == a->title; }));
}

TEST_F(AxFixture, FrameWritesAreInPlaceForTheNextRead) {
    ZENSPAN_REQUIRE_SETTLED_READS();
    auto* a = xterms.start(XtermHarness::uniqueTitle("frame"), "60x12+50+50");
    ASSERT_TRUE(a);
    const AXElement w = X11Accessibility::windowElement(a->window);
    const QSize cell = cellOf(a->window);

    struct Case {
        const char* name;
        QRectF target;
        // Openbox puts the window there; others (Mutter) keep every window within one monitor.
        bool mayBeKeptOnAMonitor;
    };
    const Case cases[] = {
        {"left monitor", QRectF(200, 150, 700, 500), false},
        {"right monitor", QRectF(2300, 400, 500, 300), false},
        {"partly off screen", QRectF(-120, -30, 640, 420), true},
        {"across both monitors", QRectF(1700, 600, 600, 350), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As the window service moves a window: size, position, size. No waiting in between:
        // the next read waits until the window manager has handled the writes.
        ASSERT_EQ(ax->setAttributeValue(w, ax::Size, c.target.size()), AXError::Success);
        ASSERT_EQ(ax->setAttributeValue(w, ax::Position, c.target.topLeft()), AXError::Success);
        ASSERT_EQ(ax->setAttributeValue(w, ax::Size, c.target.size()), AXError::Success);
        const QRectF got = frameOf(w);
        if (c.mayBeKeptOnAMonitor && got.topLeft() != c.target.topLeft()) {
            // The window manager moved it onto a monitor of its choice: the read says where.
            const QRectF left(0, 0, 1920, 1200), right(1920, 0, 1920, 1200);
            EXPECT_TRUE(left.contains(got) || right.contains(got)) << got.x() << "," << got.y();
        } else {
            EXPECT_EQ(got.topLeft(), c.target.topLeft());
        }
        // xterm sizes snap to whole character cells.
        EXPECT_LE(std::abs(got.width() - c.target.width()), cell.width() - 1);
        EXPECT_LE(std::abs(got.height() - c.target.height()), cell.height() - 1);
        EXPECT_LE(got.width(), c.target.width());
        EXPECT_LE(got.height(), c.target.height());
        // The same as a reading straight from the server.
        EXPECT_EQ(got, QRectF(conn->readWindow(a->window).frame));

        // The frame it has now, written again, asks nothing of the window manager.
        const quint64 writes = conn->writeCount();
        ASSERT_EQ(ax->setAttributeValue(w, ax::Size, got.size()), AXError::Success);
        ASSERT_EQ(ax->setAttributeValue(w, ax::Position, got.topLeft()), AXError::Success);
        ASSERT_EQ(ax->setAttributeValue(w, ax::Size, got.size()), AXError::Success);
        EXPECT_EQ(conn->writeCount(), writes);
        EXPECT_FALSE(conn->writesPending());
    }
    bool settable = false;
    ASSERT_EQ(ax->isAttributeSettable(w, ax::Size, &settable), AXError::Success);
    EXPECT_TRUE(settable);
}

TEST_F(AxFixture, MovingSeveralWindowsWaitsForTheWindowManagerOnce) {
    ZENSPAN_REQUIRE_SETTLED_READS();
    auto* a = xterms.start(XtermHarness::uniqueTitle("batch-a"), "40x8+60+60");
    auto* b = xterms.start(XtermHarness::uniqueTitle("batch-b"), "40x8+90+90");
    auto* c = xterms.start(XtermHarness::uniqueTitle("batch-c"), "40x8+120+120");
    ASSERT_TRUE(a && b && c);
    const QPoint targets[] = {QPoint(400, 300), QPoint(2200, 500), QPoint(900, 700)};
    const xcb_window_t ids[] = {a->window, b->window, c->window};

    conn->settleWrites();
    const quint64 waitsBefore = conn->settleCount();
    for (int i = 0; i < 3; ++i) {
        const AXElement w = X11Accessibility::windowElement(ids[i]);
        ASSERT_EQ(ax->setAttributeValue(w, ax::Size, QSizeF(420, 260)), AXError::Success);
        ASSERT_EQ(ax->setAttributeValue(w, ax::Position, QPointF(targets[i])), AXError::Success);
        ASSERT_EQ(ax->setAttributeValue(w, ax::Size, QSizeF(420, 260)), AXError::Success);
    }
    // Then raised back to front, as a switch does after placing.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ax->performAction(X11Accessibility::windowElement(ids[i]), ax::Raise), AXError::Success);
    EXPECT_EQ(conn->settleCount(), waitsBefore) << "a write waited for the window manager";
    EXPECT_TRUE(conn->writesPending());

    // The first read waits once, and sees every write.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frameOf(X11Accessibility::windowElement(ids[i])).topLeft(), QPointF(targets[i]));
    EXPECT_EQ(conn->settleCount(), waitsBefore + 1);
    EXPECT_FALSE(conn->writesPending());
    X11WindowServer server(conn);
    QList<xcb_window_t> order;
    for (const WindowServerWindow& e : server.onScreenWindows().value_or(QList<WindowServerWindow>{}))
        if (e.number == a->window || e.number == b->window || e.number == c->window)
            order.append(xcb_window_t(e.number));
    EXPECT_EQ(order, (QList<xcb_window_t>{c->window, b->window, a->window}));
}

TEST_F(AxFixture, AMaximizedWindowTakesANewFrame) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it maximizes and moves no window");
    auto* a = xterms.start(XtermHarness::uniqueTitle("maximized"), "60x12+50+50");
    ASSERT_TRUE(a);
    const X11Atoms& at = conn->atoms();
    conn->requestState(a->window, 1, at._NET_WM_STATE_MAXIMIZED_VERT, at._NET_WM_STATE_MAXIMIZED_HORZ);
    conn->waitForWindowManager();
    ASSERT_TRUE(XtermHarness::waitUntil(
        [&] { return conn->readWindow(a->window).hasState(at._NET_WM_STATE_MAXIMIZED_VERT); }));

    const AXElement w = X11Accessibility::windowElement(a->window);
    const QSize cell = cellOf(a->window);
    ASSERT_EQ(ax->setAttributeValue(w, ax::Position, QPointF(300, 260)), AXError::Success);
    ASSERT_EQ(ax->setAttributeValue(w, ax::Size, QSizeF(520, 330)), AXError::Success);
    EXPECT_TRUE(XtermHarness::seenAfterWrites([&] { return frameOf(w).topLeft() == QPointF(300, 260); }));
    const QRectF got = frameOf(w);
    EXPECT_EQ(got.topLeft(), QPointF(300, 260));
    EXPECT_LE(std::abs(got.width() - 520), cell.width() - 1);
    EXPECT_LE(std::abs(got.height() - 330), cell.height() - 1);
    EXPECT_FALSE(conn->readWindow(a->window).hasState(at._NET_WM_STATE_MAXIMIZED_VERT));
}

TEST_F(AxFixture, MinimizeAndRestore) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it minimizes no window");
    auto* a = xterms.start(XtermHarness::uniqueTitle("minimize"), "40x8+400+300");
    ASSERT_TRUE(a);
    const AXElement w = X11Accessibility::windowElement(a->window);
    X11WindowServer server(conn);
    auto onScreen = [&] {
        const auto list = server.onScreenWindows().value_or(QList<WindowServerWindow>{});
        return std::any_of(list.begin(), list.end(), [&](const WindowServerWindow& e) { return e.number == a->window; });
    };
    ASSERT_TRUE(onScreen());
    const QRectF before = frameOf(w);

    ASSERT_EQ(ax->setAttributeValue(w, ax::Minimized, true), AXError::Success);
    EXPECT_EQ(ax->boolAttribute(w, ax::Minimized), true);
    EXPECT_EQ(conn->readWindow(a->window).wmState, 3u); // IconicState
    EXPECT_FALSE(onScreen());
    // Still one of the application's windows, with its frame.
    EXPECT_EQ(ax->elementsAttribute(ax->applicationElement(a->pid), ax::Windows), QList<AXElement>{w});
    EXPECT_EQ(frameOf(w), before);

    ASSERT_EQ(ax->setAttributeValue(w, ax::Minimized, false), AXError::Success);
    EXPECT_EQ(ax->boolAttribute(w, ax::Minimized), false);
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(frameOf(w), before);
    // Restoring a window that is not minimized asks nothing and succeeds.
    EXPECT_EQ(ax->setAttributeValue(w, ax::Minimized, false), AXError::Success);
    EXPECT_EQ(ax->setAttributeValue(w, ax::Minimized, AXValue(QStringLiteral("yes"))), AXError::IllegalArgument);
}

TEST_F(AxFixture, RaiseAndMainOrderWindowsFrontToBack) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("raise-a"), "40x8+600+500");
    auto* b = xterms.start(XtermHarness::uniqueTitle("raise-b"), "40x8+620+520");
    auto* c = xterms.start(XtermHarness::uniqueTitle("raise-c"), "40x8+640+540");
    ASSERT_TRUE(a && b && c);
    X11WindowServer server(conn);
    // Our three windows in the server's front-to-back order (other tests' windows left out).
    auto order = [&] {
        QList<xcb_window_t> out;
        for (const WindowServerWindow& e : server.onScreenWindows().value_or(QList<WindowServerWindow>{}))
            if (e.number == a->window || e.number == b->window || e.number == c->window)
                out.append(xcb_window_t(e.number));
        return out;
    };
    const auto elem = [](auto* x) { return X11Accessibility::windowElement(x->window); };
    // A tiling window manager keeps its windows side by side, stacked as it likes: there only
    // the focus is looked at.
    const bool stacks = !XtermHarness::windowsTile();

    ASSERT_EQ(ax->performAction(elem(a), ax::Raise), AXError::Success);
    if (stacks) {
        EXPECT_EQ(order().first(), a->window);
    }
    ASSERT_EQ(ax->performAction(elem(c), ax::Raise), AXError::Success);
    ASSERT_EQ(ax->performAction(elem(b), ax::Raise), AXError::Success);
    if (stacks) {
        EXPECT_EQ(order(), (QList<xcb_window_t>{b->window, c->window, a->window}));
    }

    // Making a window main activates it (and brings it forward); the read right after the
    // write sees it. (Tests running beside this one may take the focus at any moment: a few
    // tries.)
    bool main = false;
    for (int attempt = 0; attempt < 3 && !main; ++attempt) {
        ASSERT_EQ(ax->setAttributeValue(elem(a), ax::Main, true), AXError::Success);
        main = XtermHarness::seenAfterWrites([&] {
            return ax->boolAttribute(elem(a), ax::Main) == true && ax->boolAttribute(elem(b), ax::Main) == false
                   && ax->elementAttribute(ax->applicationElement(a->pid), ax::FocusedWindow) == elem(a)
                   && !ax->elementAttribute(ax->applicationElement(b->pid), ax::FocusedWindow);
        });
    }
    EXPECT_TRUE(main);
    if (stacks) {
        EXPECT_EQ(order().first(), a->window);
    }
}

TEST_F(AxFixture, CloseButtonClosesGracefully) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("close"), "40x8+300+600");
    auto* m = xterms.start(XtermHarness::uniqueTitle("close-minimized"), "40x8+350+650");
    ASSERT_TRUE(a && m);
    for (auto* x : {a, m}) {
        SCOPED_TRACE(x->title.toStdString());
        const AXElement w = X11Accessibility::windowElement(x->window);
        if (x == m) {
            ASSERT_EQ(ax->setAttributeValue(w, ax::Minimized, true), AXError::Success);
        }
        const auto button = ax->elementAttribute(w, ax::CloseButton);
        ASSERT_TRUE(button);
        EXPECT_EQ(ax->textAttribute(*button, ax::Subrole), QStringLiteral("AXCloseButton"));
        ASSERT_EQ(ax->performAction(*button, ax::Press), AXError::Success);
        // The application was asked to close and ended by itself (no kill).
        ASSERT_TRUE(x->process->waitForFinished(5000));
        EXPECT_EQ(x->process->exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(XtermHarness::waitUntil([&] {
            return ax->elementsAttribute(ax->applicationElement(x->pid), ax::Windows) == QList<AXElement>{};
        }));
        AXValue v;
        EXPECT_EQ(ax->copyAttributeValue(w, ax::Title, &v), AXError::InvalidElement);
        EXPECT_EQ(ax->performAction(*button, ax::Press), AXError::InvalidElement);
    }
}

TEST_F(AxFixture, FullScreenIsDetectedAndCanBeLeft) {
    auto* a = xterms.start(XtermHarness::uniqueTitle("fullscreen"), "40x8+2200+200");
    ASSERT_TRUE(a);
    const AXElement w = X11Accessibility::windowElement(a->window);
    EXPECT_EQ(ax->boolAttribute(w, ax::FullScreen), false);
    // The monitor it is on: the right one, where it was opened (a tiling window manager opens it
    // in the focused workspace, on the left one).
    const QRectF monitor = XtermHarness::windowsTile() && frameOf(w).center().x() < 1920 ? QRectF(0, 0, 1920, 1200)
                                                                                         : QRectF(1920, 0, 1920, 1200);

    // Made full screen by another tool: seen, and it fills the monitor it is on.
    XtermHarness::run("wmctrl", {"-i", "-r", QString::number(a->window), "-b", "add,fullscreen"});
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return ax->boolAttribute(w, ax::FullScreen) == true; }));
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return frameOf(w) == monitor; }));

    ASSERT_EQ(ax->setAttributeValue(w, ax::FullScreen, false), AXError::Success);
    EXPECT_TRUE(XtermHarness::seenAfterWrites([&] { return ax->boolAttribute(w, ax::FullScreen) == false; }));
    EXPECT_TRUE(XtermHarness::seenAfterWrites([&] { return frameOf(w) != monitor; }));
    ASSERT_EQ(ax->setAttributeValue(w, ax::FullScreen, true), AXError::Success);
    EXPECT_TRUE(XtermHarness::seenAfterWrites([&] { return ax->boolAttribute(w, ax::FullScreen) == true; }));
}

TEST_F(AxFixture, SubrolesOfOtherWindowKinds) {
    // Windows of our own process, typed as the application would type them.
    std::unique_ptr<X11Connection> other = X11Connection::open();
    ASSERT_TRUE(other);
    const X11Atoms& at = other->atoms();
    xcb_connection_t* x = other->xcb();
    auto make = [&](xcb_atom_t type, xcb_window_t transientFor) {
        const xcb_window_t id = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, id, other->root(), 700, 700, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const quint32 pid = quint32(::getpid());
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, at._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (type != XCB_ATOM_NONE)
            xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, at._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, 1, &type);
        if (transientFor != XCB_WINDOW_NONE)
            xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                                &transientFor);
        xcb_map_window(x, id);
        return id;
    };
    const xcb_window_t plain = make(XCB_ATOM_NONE, XCB_WINDOW_NONE);
    const xcb_window_t normal = make(at._NET_WM_WINDOW_TYPE_NORMAL, XCB_WINDOW_NONE);
    const xcb_window_t transient = make(XCB_ATOM_NONE, plain);
    const xcb_window_t dialog = make(at._NET_WM_WINDOW_TYPE_DIALOG, XCB_WINDOW_NONE);
    const xcb_window_t utility = make(at._NET_WM_WINDOW_TYPE_UTILITY, XCB_WINDOW_NONE);
    const xcb_window_t dock = make(at._NET_WM_WINDOW_TYPE_DOCK, XCB_WINDOW_NONE);
    xcb_flush(x);

    const AXElement app = ax->applicationElement(::getpid());
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        return ax->elementsAttribute(app, ax::Windows).value_or(QList<AXElement>{}).size() == 5;
    }));
    const QList<AXElement> windows = *ax->elementsAttribute(app, ax::Windows);
    EXPECT_FALSE(windows.contains(X11Accessibility::windowElement(dock))); // docks are not app windows
    const std::pair<xcb_window_t, QString> expected[] = {
        {plain, "AXStandardWindow"}, {normal, "AXStandardWindow"}, {transient, "AXDialog"},
        {dialog, "AXDialog"},        {utility, "AXFloatingWindow"},
    };
    for (const auto& [id, subrole] : expected)
        EXPECT_EQ(ax->textAttribute(X11Accessibility::windowElement(id), ax::Subrole), subrole) << id;
}

TEST_F(AxFixture, TrustedUnderAnEwmhWindowManager) {
    EXPECT_TRUE(ax->isProcessTrusted(false));
    EXPECT_TRUE(ax->isProcessTrusted(true));
    EXPECT_FALSE(conn->windowManagerName().isEmpty());
}
