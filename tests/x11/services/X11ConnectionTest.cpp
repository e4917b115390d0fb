#include "XtermHarness.h"

#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <poll.h>
#include <thread>

using namespace zenspan;
using zenspan::testing_x11::PrivateXServer;
using zenspan::testing_x11::XtermHarness;

namespace {

// A fake window manager's answer to a request for its manager selection, naming `property`
// (none: the selection could not be converted).
xcb_selection_notify_event_t selectionAnswer(const xcb_selection_request_event_t* request, xcb_atom_t property) {
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request->time;
    answer.requestor = request->requestor;
    answer.selection = request->selection;
    answer.target = request->target;
    answer.property = property;
    return answer;
}

// `ids` (front to back as the window manager's stacking list has them) in its stacking order: that
// list, or where the window manager keeps none (Fluxbox lists its mapping order as its stacking)
// the order of their frames on the server, as the listing takes it there.
std::vector<xcb_window_t> inStackingOrder(X11Connection* c, std::vector<xcb_window_t> ids) {
    if (c->clientListStacking() != c->clientList())
        return ids;
    std::vector<xcb_window_t> order = c->serverStacking(ids);
    std::reverse(order.begin(), order.end());
    return order;
}

// A window of a second client, with a property we can change.
struct ForeignWindow {
    std::unique_ptr<X11Connection> client = X11Connection::open();
    xcb_window_t id = XCB_WINDOW_NONE;

    ForeignWindow() {
        if (!client)
            return;
        id = xcb_generate_id(client->xcb());
        xcb_create_window(client->xcb(), XCB_COPY_FROM_PARENT, id, client->root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Made on the server before another connection selects its events (the server may
        // take that connection's requests before this one's otherwise).
        client->roundTrip();
    }
    void setName(const QByteArray& name) {
        xcb_change_property(client->xcb(), XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            name.size(), name.constData());
        client->flush();
    }
};

// As a window manager does: a check window naming itself, named by the root (sent, not yet
// round-tripped).
xcb_window_t nameCheckWindow(X11Connection& wm) {
    const xcb_window_t check = xcb_generate_id(wm.xcb());
    xcb_create_window(wm.xcb(), XCB_COPY_FROM_PARENT, check, wm.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (xcb_window_t on : {wm.root(), check})
        xcb_change_property(wm.xcb(), XCB_PROP_MODE_REPLACE, on, wm.atoms()._NET_SUPPORTING_WM_CHECK,
                            XCB_ATOM_WINDOW, 32, 1, &check);
    return check;
}

// The root's _NET_SUPPORTED list.
void listSupported(X11Connection& wm, const std::vector<xcb_atom_t>& supported) {
    xcb_change_property(wm.xcb(), XCB_PROP_MODE_REPLACE, wm.root(), wm.atoms()._NET_SUPPORTED, XCB_ATOM_ATOM, 32,
                        quint32(supported.size()), supported.data());
}

} // namespace

TEST(X11Connection, BarrierReturnsOnceTheWindowManagerAnswered) {
    ZENSPAN_REQUIRE_X11();
    ZENSPAN_REQUIRE_SETTLED_READS();
    X11Connection* c = XtermHarness::connection();
    // The window manager, tried as the connection opened, has proven that it answers.
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return c->windowManagerAnswers(); }, 2000));
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(c->waitForWindowManager());
        EXPECT_LT(t.elapsed(), 1000);
    }
}

// The check made before the toolkit starts: a server that answers, with the screen asked for.
TEST(X11Connection, CanConnectOnlyToAServerThatHasTheScreen) {
    ZENSPAN_REQUIRE_X11();
    const QByteArray display = qgetenv("DISPLAY");
    EXPECT_TRUE(X11Connection::canConnect());
    EXPECT_TRUE(X11Connection::canConnect(display));
    const qsizetype screenDot = display.indexOf('.', display.lastIndexOf(':'));
    const QByteArray server = screenDot < 0 ? display : display.left(screenDot);
    EXPECT_FALSE(X11Connection::canConnect(server + ".7")) << "a screen the server does not have";
    int free = 400;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)))
        ++free;
    EXPECT_FALSE(X11Connection::canConnect(":" + QByteArray::number(free))) << "a display nobody serves";
}

TEST(X11Connection, ServerTimeIsAskedOfTheServerEachTime) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    const xcb_timestamp_t first = c->serverTime();
    EXPECT_NE(first, xcb_timestamp_t(XCB_CURRENT_TIME));
    // Nothing happens on the display meanwhile, so no event could bring a newer time: the
    // second answer is the server's clock, not the latest time seen.
    QThread::msleep(120);
    const xcb_timestamp_t second = c->serverTime();
    EXPECT_GE(second - first, 100u);
}

TEST(X11Connection, EventsReachSubscribersFromTheEventLoop) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    ForeignWindow w;
    ASSERT_TRUE(w.client);
    ASSERT_TRUE(c->roundTrip());

    // Window ids are reused: late events of an earlier window with this id may still come, so
    // count only the property this test changes.
    QList<xcb_atom_t> seen;
    const int id = c->subscribe(w.id, XCB_PROPERTY_NOTIFY, [&](const xcb_generic_event_t* e) {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->atom == XCB_ATOM_WM_NAME)
            seen.append(p->atom);
    });
    // Two users of the same window: the events stay selected until both released them.
    c->selectInput(w.id, XCB_EVENT_MASK_PROPERTY_CHANGE);
    c->selectInput(w.id, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    c->roundTrip();
    w.setName("one");
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return seen.size() == 1; }));

    c->releaseInput(w.id, XCB_EVENT_MASK_PROPERTY_CHANGE);
    c->roundTrip();
    w.setName("two");
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return seen.size() == 2; }));

    c->releaseInput(w.id, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    c->roundTrip();
    w.setName("three");
    w.client->roundTrip();
    c->roundTrip();
    c->processPendingEvents();
    EXPECT_EQ(seen.size(), 2);

    // Events read while waiting for a reply are still delivered (from the event loop).
    c->selectInput(w.id, XCB_EVENT_MASK_PROPERTY_CHANGE);
    c->roundTrip();
    w.setName("four");
    w.client->roundTrip();
    c->roundTrip(); // pulls the event into xcb's queue
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return seen.size() == 3; }));
    c->unsubscribe(id);
    c->releaseInput(w.id, XCB_EVENT_MASK_PROPERTY_CHANGE);
}

// A handler that ends subscriptions (its own too) and adds one while an event is handed out: the
// ended ones get nothing more, not even that event, the added one gets only later events, and the
// handler runs to its end with what it holds.
TEST(X11Connection, SubscriptionsEndedOrAddedByAHandlerTakeEffectAtOnce) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    ForeignWindow w;
    ASSERT_TRUE(w.client);
    c->selectInput(w.id, XCB_EVENT_MASK_PROPERTY_CHANGE);
    ASSERT_TRUE(c->roundTrip());

    auto isName = [](const xcb_generic_event_t* e) {
        return reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom == XCB_ATOM_WM_NAME;
    };
    QStringList calls;
    int first = 0, second = 0, added = 0;
    first = c->subscribe(w.id, XCB_PROPERTY_NOTIFY, [&, name = QStringLiteral("first")](const xcb_generic_event_t* e) {
        if (!isName(e))
            return;
        calls.append(name);
        c->unsubscribe(second);
        c->unsubscribe(first);
        added = c->subscribe(w.id, XCB_PROPERTY_NOTIFY, [&](const xcb_generic_event_t* e) {
            if (isName(e))
                calls.append(QStringLiteral("added"));
        });
        calls.append(name + QStringLiteral(" done"));
    });
    second = c->subscribe(w.id, XCB_PROPERTY_NOTIFY, [&](const xcb_generic_event_t* e) {
        if (isName(e))
            calls.append(QStringLiteral("second"));
    });

    w.setName("one");
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList({"first", "first done"}));
    w.setName("two");
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return calls.size() > 2; }));
    EXPECT_EQ(calls, QStringList({"first", "first done", "added"}));
    c->unsubscribe(added);
    c->releaseInput(w.id, XCB_EVENT_MASK_PROPERTY_CHANGE);
}

TEST(X11Connection, ClientListingIsReusedOnlyWhileNothingChanged) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    auto* a = xterms.start(XtermHarness::uniqueTitle("snapshot"), "30x5+900+900");
    ASSERT_TRUE(a);

    auto first = c->clients(true);
    ASSERT_TRUE(first->find(a->window));
    // Quiet desktop: the same listing again. (Other tests may run beside this one, so allow a
    // few re-reads before it settles.)
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        first = c->clients(true);
        return c->clients(true) == first;
    }));

    // Another client sets a property that no listing reads (as window managers do with the
    // names they show): the listing stays the one read.
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        first = c->clients(true);
        XtermHarness::run("xprop", {"-id", QString::number(a->window), "-f", "ZENSPAN_UNREAD", "8s", "-set",
                                    "ZENSPAN_UNREAD", "x"});
        c->serverTime(); // the property's event has arrived by now
        return c->clients(false) == first;
    }));

    // Another client renames the window: the next verified listing reads it anew.
    XtermHarness::run("xdotool", {"set_window", "--name", a->title + "-x", QString::number(a->window)});
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        const auto now = c->clients(true);
        const X11ClientWindow* w = now->find(a->window);
        return w && w->title == a->title + "-x";
    }));
    EXPECT_NE(c->clients(true), first);

    // A write of ours makes the next listing read anew, too. (Not a raise: raising the window on
    // top sends nothing where the window manager restacks only relative to a sibling.)
    auto before = c->clients(true);
    c->requestState(a->window, 0, c->atoms()._NET_WM_STATE_DEMANDS_ATTENTION);
    c->waitForWindowManager();
    EXPECT_NE(c->clients(false), before);
}

// Events about single windows make the next listing read only those windows again: the change
// shows, every other window and the order stay as read, and windows that come and go through
// the root's lists are added and dropped.
TEST(X11Connection, ListingAfterEventsReadsWhatChangedAndKeepsTheRest) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    auto* a = xterms.start(XtermHarness::uniqueTitle("partial-a"), "30x5+900+900");
    auto* b = xterms.start(XtermHarness::uniqueTitle("partial-b"), "30x5+950+950");
    ASSERT_TRUE(a && b);
    auto before = c->clients(true);
    ASSERT_TRUE(before->find(a->window) && before->find(b->window));

    XtermHarness::run("xdotool", {"set_window", "--name", a->title + "-renamed", QString::number(a->window)});
    std::shared_ptr<const X11ClientSnapshot> now;
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        now = c->clients(true);
        const X11ClientWindow* w = now->find(a->window);
        return w && w->title == a->title + "-renamed";
    }));
    const X11ClientWindow* kept = now->find(b->window);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, b->title);
    EXPECT_EQ(kept->frame, before->find(b->window)->frame);
    EXPECT_EQ(kept->pid, before->find(b->window)->pid);
    // The snapshot agrees with a full read of the server.
    const auto fresh = c->listClientsFrontToBack();
    std::vector<xcb_window_t> listed, read;
    for (const X11ClientWindow& w : now->windows)
        listed.push_back(w.id);
    for (const X11ClientWindow& w : fresh)
        if (w.exists)
            read.push_back(w.id);
    EXPECT_EQ(listed, inStackingOrder(c, read));
    for (const X11ClientWindow& w : fresh) {
        const X11ClientWindow* mine = now->find(w.id);
        if (!w.exists || !mine)
            continue;
        EXPECT_EQ(mine->title, w.title);
        EXPECT_EQ(mine->frame, w.frame);
        EXPECT_EQ(mine->wmState, w.wmState);
    }

    // A window that closes is dropped; a new one is added.
    const xcb_window_t gone = b->window;
    // Closed through another client, so that no write of ours makes the listing read anew.
    auto other = X11Connection::open();
    ASSERT_TRUE(other && other->requestClose(gone));
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        now = c->clients(true);
        return !now->find(gone) && now->find(a->window);
    }));
    // (The new window may get the id of the one that went: ids are reused.)
    auto* c3 = xterms.start(XtermHarness::uniqueTitle("partial-c"), "30x5+1000+900");
    ASSERT_TRUE(c3);
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        now = c->clients(true);
        return now->find(c3->window) && now->find(a->window);
    }));
    EXPECT_EQ(now->find(c3->window)->title, c3->title);
    EXPECT_FALSE(now->mappingOrder.empty());
}

// Every field of a listed window as a full read of the server gives it.
static void expectSameAsServer(const X11ClientWindow& mine, const X11ClientWindow& server) {
    SCOPED_TRACE(server.title.toStdString());
    EXPECT_EQ(mine.title, server.title);
    EXPECT_EQ(mine.hasTitle, server.hasTitle);
    EXPECT_EQ(mine.pid, server.pid);
    EXPECT_EQ(mine.wmInstance, server.wmInstance);
    EXPECT_EQ(mine.wmClass, server.wmClass);
    EXPECT_EQ(mine.gtkApplicationId, server.gtkApplicationId);
    EXPECT_EQ(mine.windowTypes, server.windowTypes);
    EXPECT_EQ(mine.transientFor, server.transientFor);
    EXPECT_EQ(mine.wmState, server.wmState);
    EXPECT_EQ(mine.netWmState, server.netWmState);
    EXPECT_EQ(mine.desktop, server.desktop);
    EXPECT_EQ(mine.protocols, server.protocols);
    EXPECT_EQ(mine.minSize, server.minSize);
    EXPECT_EQ(mine.maxSize, server.maxSize);
    EXPECT_EQ(mine.client, server.client);
    EXPECT_EQ(mine.frame, server.frame);
    EXPECT_EQ(mine.extents, server.extents);
    EXPECT_EQ(mine.mapped, server.mapped);
    EXPECT_EQ(mine.strutPartial, server.strutPartial);
}

// A change made by another client is read again in part, for the fields it touches: after each
// kind of change the listing agrees field by field with a full read, the other window is as it
// was, and the listing tells which fields may differ from the one it was made from.
TEST(X11Connection, ListingAfterAChangeReadsTheFieldsItTouched) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    auto* a = xterms.start(XtermHarness::uniqueTitle("fields-a"), "30x5+700+700");
    auto* b = xterms.start(XtermHarness::uniqueTitle("fields-b"), "30x5+760+760");
    ASSERT_TRUE(a && b);
    const QString id = QString::number(a->window);
    struct Change {
        const char* what;
        QString program;
        QStringList arguments;
        X11Fields touches;
        std::function<bool(const X11ClientWindow&)> shows;
    };
    const Change changes[] = {
        {"title", "xdotool", {"set_window", "--name", a->title + "-t", id}, X11Field::Title,
         [&](const X11ClientWindow& w) { return w.title == a->title + "-t"; }},
        {"class", "xdotool", {"set_window", "--class", "ZenspanFieldsClass", id}, X11Field::Class,
         [](const X11ClientWindow& w) { return w.wmClass == QStringLiteral("ZenspanFieldsClass"); }},
        {"move", "xdotool", {"windowmove", "--sync", id, "640", "610"}, X11Field::Geometry | X11Field::Frame,
         [](const X11ClientWindow& w) { return w.frame.topLeft() == QPoint(640, 610); }},
        // (The terminal may round the size to whole character cells.)
        {"resize", "xdotool", {"windowsize", "--sync", id, "320", "240"}, X11Field::Geometry | X11Field::Frame,
         [](const X11ClientWindow& w) {
             return std::abs(w.client.width() - 320) < 20 && std::abs(w.client.height() - 240) < 30;
         }},
        {"desktop property", "xprop", {"-id", id, "-f", "_NET_WM_DESKTOP", "32c", "-set", "_NET_WM_DESKTOP", "0"},
         X11Field::Desktop, [](const X11ClientWindow& w) { return w.desktop == 0u; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // A tiling window manager keeps the window in its tile: no move or size to see there.
        if ((change.touches & X11Field::Frame) && XtermHarness::windowsTile())
            continue;
        // A quiet listing to start from.
        std::shared_ptr<const X11ClientSnapshot> before;
        ASSERT_TRUE(XtermHarness::waitUntil([&] {
            before = c->clients(true);
            return c->clients(true) == before;
        }));
        ASSERT_TRUE(before->find(b->window));
        const X11ClientWindow other = *before->find(b->window);
        XtermHarness::run(change.program, change.arguments);
        std::shared_ptr<const X11ClientSnapshot> now;
        ASSERT_TRUE(XtermHarness::waitUntil([&] {
            now = c->clients(true);
            const X11ClientWindow* w = now->find(a->window);
            return w && change.shows(*w);
        }));
        const auto server = c->listClientsFrontToBack();
        for (const X11ClientWindow& w : server) {
            if (w.id == a->window)
                expectSameAsServer(*now->find(a->window), w);
            // The other window is as it was, unless the window manager changed it meanwhile
            // (Mutter marks a window focused a moment after it was mapped): then as it is now.
            if (w.id == b->window)
                expectSameAsServer(*now->find(b->window), w.netWmState == other.netWmState ? other : w);
        }
        // Other tests' windows may come and go meanwhile; when none did, the listing was made from
        // the one before with what this change touches.
        if (now->basedOn != 0) {
            EXPECT_EQ(now->windows.size(), before->windows.size());
            EXPECT_TRUE(now->changed & change.touches);
        }
    }
}

// Requests of ours, once the window manager has handled them, show in the next listing: after
// each kind of request the listing agrees field by field and in its order with a full read of
// the server. A request that leaves the windows, their order and the active window as they were
// is read again in part: the listing is made from the one before.
TEST(X11Connection, ListingAfterOurRequestsAgreesWithTheServer) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    auto* a = xterms.start(XtermHarness::uniqueTitle("written-a"), "30x5+700+700");
    auto* b = xterms.start(XtermHarness::uniqueTitle("written-b"), "30x5+760+760");
    ASSERT_TRUE(a && b);
    const X11Atoms& at = c->atoms();
    // Every listing this test was given, by serial: a listing is read in part from the one made
    // just before it, which need not be the one before the request (the window manager may show
    // a step in between).
    std::map<quint64, std::shared_ptr<const X11ClientSnapshot>> given;
    auto list = [&] {
        auto snapshot = c->clients(true);
        given[snapshot->serial] = snapshot;
        return snapshot;
    };
    auto frameOf = [&](xcb_window_t w) { return list()->find(w)->frame; };
    const QRect moved = frameOf(a->window).translated(-90, -70);
    struct Request {
        const char* what;
        std::function<void()> send;
        std::function<bool(const X11ClientWindow& a, const X11ClientWindow& b)> shows;
    };
    const Request requests[] = {
        {"frame", [&] { c->requestFrame(a->window, moved, list()->find(a->window)->extents); },
         [&](const X11ClientWindow& w, const X11ClientWindow&) { return w.frame.topLeft() == moved.topLeft(); }},
        {"maximize", [&] { c->requestState(a->window, 1, at._NET_WM_STATE_MAXIMIZED_VERT, at._NET_WM_STATE_MAXIMIZED_HORZ); },
         [&](const X11ClientWindow& w, const X11ClientWindow&) { return w.hasState(at._NET_WM_STATE_MAXIMIZED_VERT); }},
        {"restore", [&] { c->requestState(a->window, 0, at._NET_WM_STATE_MAXIMIZED_VERT, at._NET_WM_STATE_MAXIMIZED_HORZ); },
         [&](const X11ClientWindow& w, const X11ClientWindow&) { return !w.hasState(at._NET_WM_STATE_MAXIMIZED_VERT); }},
        {"iconify", [&] { c->requestIconify(b->window); },
         [](const X11ClientWindow&, const X11ClientWindow& w) { return w.isIconic(); }},
        {"activate", [&] { c->requestActivate(b->window); },
         [](const X11ClientWindow&, const X11ClientWindow& w) { return !w.isIconic(); }},
        {"raise", [&] { c->requestRestack(a->window); }, {}},
    };
    // What a tiling window manager never does: it keeps each window in its tile, neither
    // maximized nor iconified.
    const std::set<std::string> floatingOnly = {"frame", "maximize", "iconify"};
    for (const Request& request : requests) {
        SCOPED_TRACE(request.what);
        if (floatingOnly.contains(request.what) && XtermHarness::windowsTile())
            continue;
        std::shared_ptr<const X11ClientSnapshot> before;
        ASSERT_TRUE(XtermHarness::waitUntil([&] {
            before = list();
            return list() == before;
        }));
        request.send();
        c->waitForWindowManager();
        std::shared_ptr<const X11ClientSnapshot> now;
        ASSERT_TRUE(XtermHarness::waitUntil([&] {
            now = list();
            const X11ClientWindow* wa = now->find(a->window);
            const X11ClientWindow* wb = now->find(b->window);
            return wa && wb && (!request.shows || request.shows(*wa, *wb));
        }));
        // Where the window manager has more to do after its answer, the listing follows once the
        // events of it have come.
        // A window manager that answers no wait (Fluxbox) may restack a moment after the listing
        // put a raised window on top: until then the server's order is the one behind.
        std::vector<X11ClientWindow> server;
        xcb_window_t active = XCB_WINDOW_NONE;
        std::vector<xcb_window_t> listed, read;
        EXPECT_TRUE(XtermHarness::waitUntil([&] {
            now = list();
            server = c->listClientsFrontToBack();
            active = c->activeWindow();
            listed.clear();
            read.clear();
            for (const X11ClientWindow& w : now->windows)
                if (w.id == a->window || w.id == b->window)
                    listed.push_back(w.id);
            for (const X11ClientWindow& w : server)
                if (w.id == a->window || w.id == b->window)
                    read.push_back(w.id);
            return now == list()
                   && (XtermHarness::readsAfterWritesAreSettled() || listed == inStackingOrder(c, read));
        }));
        for (const X11ClientWindow& w : server)
            if (w.id == a->window || w.id == b->window)
                expectSameAsServer(*now->find(w.id), w);
        EXPECT_EQ(listed, inStackingOrder(c, read));
        EXPECT_EQ(now->activeWindow, active);
        auto idsOf = [](const X11ClientSnapshot& s) {
            std::vector<xcb_window_t> ids;
            for (const X11ClientWindow& w : s.windows)
                ids.push_back(w.id);
            return ids;
        };
        const auto prior = given.find(now->serial - 1);
        if (prior != given.end() && idsOf(*now) == idsOf(*prior->second)
            && now->activeWindow == prior->second->activeWindow && now->mappingOrder == prior->second->mappingOrder) {
            EXPECT_EQ(now->basedOn, prior->first);
        }
    }
}

TEST(X11Connection, ListingReadsEveryFieldInOneBatch) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    auto* a = xterms.start(XtermHarness::uniqueTitle("fields"), "30x5+800+100");
    ASSERT_TRUE(a);
    const X11ClientWindow w = c->readWindow(a->window);
    const bool tiles = XtermHarness::windowsTile(); // (which puts the window in a tile of its own)
    EXPECT_TRUE(w.exists);
    EXPECT_EQ(w.title, a->title);
    EXPECT_EQ(w.pid, a->pid);
    EXPECT_EQ(w.wmClass, QStringLiteral("XTerm"));
    EXPECT_EQ(w.wmInstance, QStringLiteral("xterm"));
    EXPECT_EQ(w.wmState, 1u);
    EXPECT_TRUE(w.mapped);
    EXPECT_TRUE(w.protocols.contains(c->atoms().WM_DELETE_WINDOW));
    EXPECT_TRUE(w.minSize.has_value());
    if (!tiles) {
        EXPECT_EQ(w.frame.topLeft(), QPoint(800, 100));
    }

    // The X-Resource extension names the same process as _NET_WM_PID.
    const xcb_window_t one[] = {a->window};
    EXPECT_EQ(c->clientPids(one).front(), a->pid);

    // A window that is gone reads as not existing.
    const xcb_window_t gone[] = {0x3ffff01};
    EXPECT_FALSE(c->readWindows(gone).front().exists);
}

// A private X server without a window manager: not trusted, and waits do not hang.
TEST(X11Connection, WithoutAWindowManagerNothingAnswers) {
    PrivateXServer server;
    if (!server.started())
        GTEST_SKIP() << "Xvfb not available";
    std::unique_ptr<X11Connection> c = server.connect();
    const bool connected = c != nullptr;
    if (connected) {
        EXPECT_FALSE(c->windowManagerCheckWindow());
        X11Accessibility ax(c.get());
        EXPECT_FALSE(ax.isProcessTrusted(false));

        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(c->waitForWindowManager());
        EXPECT_LT(t.elapsed(), 500);

        // A check window left behind by a window manager that died does not count.
        const quint32 stale = 0x2ffff0;
        xcb_change_property(c->xcb(), XCB_PROP_MODE_REPLACE, c->root(), c->atoms()._NET_SUPPORTING_WM_CHECK,
                            XCB_ATOM_WINDOW, 32, 1, &stale);
        c->roundTrip();
        EXPECT_FALSE(c->windowManagerCheckWindow());
        EXPECT_TRUE(c->clients(true)->windows.empty());
        c.reset();
    }
    EXPECT_TRUE(connected) << "could not connect to the private X server";
}

// The window manager's check window, as another connection sees it: it is known while it stands,
// and no longer once the window manager destroys it, the root stops naming it or names another.
TEST(X11Connection, TheCheckWindowCountsUntilItGoes) {
    PrivateXServer server;
    if (!server.started())
        GTEST_SKIP() << "Xvfb not available";
    std::unique_ptr<X11Connection> wm = server.connect();
    std::unique_ptr<X11Connection> c = server.connect();
    ASSERT_TRUE(wm && c) << "could not connect to the private X server";
    const X11Atoms& a = wm->atoms();
    // A check window naming itself, named by the root.
    auto makeCheck = [&] {
        const xcb_window_t check = nameCheckWindow(*wm);
        wm->roundTrip();
        return check;
    };
    const struct {
        const char* name;
        std::function<void(xcb_window_t)> end;
        bool another; // the root names another check window after it
    } cases[] = {
        {"destroyed", [&](xcb_window_t check) { xcb_destroy_window(wm->xcb(), check); }, false},
        {"unnamed by the root",
         [&](xcb_window_t) { xcb_delete_property(wm->xcb(), wm->root(), a._NET_SUPPORTING_WM_CHECK); }, false},
        {"replaced", [&](xcb_window_t) { makeCheck(); }, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const xcb_window_t check = makeCheck();
        ASSERT_EQ(c->windowManagerCheckWindow(), check);
        EXPECT_EQ(c->windowManagerCheckWindow(), check); // asked again while it stands
        test.end(check);
        wm->roundTrip();
        const auto now = c->windowManagerCheckWindow();
        if (test.another) {
            ASSERT_TRUE(now);
            EXPECT_NE(*now, check);
            xcb_destroy_window(wm->xcb(), *now);
            wm->roundTrip();
            EXPECT_FALSE(c->windowManagerCheckWindow());
        } else {
            EXPECT_FALSE(now);
        }
        // A window manager that comes back is known again.
        const xcb_window_t again = makeCheck();
        EXPECT_EQ(c->windowManagerCheckWindow(), again);
        xcb_destroy_window(wm->xcb(), again);
        wm->roundTrip();
        EXPECT_FALSE(c->windowManagerCheckWindow());
    }
}

// A private X server whose window manager lists the frame-extents request and owns the manager
// selection, yet never answers either (some window managers do so for a window they do not
// manage): each way is tried once as the connection opens, and no wait ever holds the caller
// for an answer; waits are round trips to the server. An answer that comes late proves that way:
// it is waited for from then on, until one such wait runs out, after which it is not waited for
// again.
TEST(X11Connection, AWindowManagerThatNeverAnswersIsAskedEachWayOnceAndNeverWaitedFor) {
    PrivateXServer server;
    if (!server.started())
        GTEST_SKIP() << "Xvfb not available";
    std::unique_ptr<X11Connection> wm = server.connect();
    ASSERT_TRUE(wm) << "could not connect to the private X server";
    // The silent window manager: a check window naming itself, the request listed, the
    // selection owned, and the requests of the root's children redirected to it.
    const xcb_window_t check = nameCheckWindow(*wm);
    listSupported(*wm, {wm->atoms()._NET_REQUEST_FRAME_EXTENTS, wm->atoms()._NET_RESTACK_WINDOW});
    xcb_set_selection_owner(wm->xcb(), check, wm->atom("WM_S0"), XCB_CURRENT_TIME);
    wm->selectInput(wm->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    // What it was asked, by the asking window.
    QHash<xcb_window_t, int> frameAsks, selectionAsks;
    wm->subscribe(XCB_WINDOW_NONE, XCB_CLIENT_MESSAGE, [&](const xcb_generic_event_t* e) {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (m->type == wm->atoms()._NET_REQUEST_FRAME_EXTENTS)
            ++frameAsks[m->window];
    });
    wm->subscribe(XCB_WINDOW_NONE, XCB_SELECTION_REQUEST, [&](const xcb_generic_event_t* e) {
        ++selectionAsks[reinterpret_cast<const xcb_selection_request_event_t*>(e)->requestor];
    });
    wm->roundTrip();

    std::unique_ptr<X11Connection> c = server.connect();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->windowManagerCheckWindow());
    // The helper window of c (the window manager's own connection has one too).
    xcb_window_t helper = XCB_WINDOW_NONE;
    {
        const quint32 mask = xcb_get_setup(c->xcb())->resource_id_mask;
        const xcb_window_t ofC = xcb_generate_id(c->xcb());
        auto tree = xcb_query_tree_reply(wm->xcb(), xcb_query_tree(wm->xcb(), wm->root()), nullptr);
        ASSERT_TRUE(tree);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const auto name = wm->property(children[i], XCB_ATOM_WM_NAME);
            if (name && *name == "Zenspan barrier" && (children[i] & ~mask) == (ofC & ~mask))
                helper = children[i];
        }
        std::free(tree);
    }
    ASSERT_NE(helper, XCB_WINDOW_NONE);
    auto asked = [&] {
        // The server may serve the window manager's requests before those c sent earlier: c's
        // round trip first, so that what they asked has reached the window manager.
        c->roundTrip();
        wm->roundTrip();
        wm->processPendingEvents();
        return std::pair(frameAsks.value(helper), selectionAsks.value(helper));
    };
    // The waits of a run, each on its own: none may hold the caller for the window manager.
    auto longestOf = [&](int waits, bool* anyAnswered) {
        qint64 longest = 0;
        for (int i = 0; i < waits; ++i) {
            QElapsedTimer t;
            t.start();
            *anyAnswered |= c->waitForWindowManager();
            longest = std::max(longest, t.elapsed());
            if (i == waits / 2)
                QThread::msleep(X11Connection::kFirstAnswerWait.count() + 50); // past the tries' time
        }
        return longest;
    };
    // A round trip to a private server takes a few milliseconds even on a busy machine.
    constexpr qint64 kRoundTrips = 300;

    EXPECT_EQ(asked(), std::pair(1, 1)) << "each way is tried once as the connection opens";
    bool anyAnswered = false;
    EXPECT_LT(longestOf(12, &anyAnswered), kRoundTrips);
    EXPECT_FALSE(anyAnswered);
    EXPECT_FALSE(c->windowManagerAnswers());
    EXPECT_EQ(c->unansweredWaits(), 0u) << "a wait ran out waiting for a window manager that never answered";
    EXPECT_EQ(asked(), std::pair(1, 1)) << "a way never answered was asked again";

    // The window manager answers a frame-extents request after all: that way is waited for from
    // now on, in full.
    auto answerNow = [&] {
        const quint32 extents[] = {1, 1, 20, 1};
        xcb_change_property(wm->xcb(), XCB_PROP_MODE_REPLACE, helper, wm->atoms()._NET_FRAME_EXTENTS,
                            XCB_ATOM_CARDINAL, 32, 4, extents);
        xcb_flush(wm->xcb());
    };
    answerNow();
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return c->windowManagerAnswers(); }, 2000));
    QElapsedTimer answered;
    answered.start();
    // Answered by hand: the wait blocks, so the answer is set from a second thread.
    std::thread answer([&] {
        QThread::msleep(600);
        answerNow();
    });
    const bool answeredInTime = c->waitForWindowManager();
    answer.join();
    EXPECT_TRUE(answeredInTime) << "the way that answered late is waited for in full";
    EXPECT_GE(answered.elapsed(), 500);
    EXPECT_EQ(c->unansweredWaits(), 0u);

    // Now it hangs: one wait runs out, and no wait after it holds the caller.
    EXPECT_FALSE(c->waitForWindowManager(std::chrono::milliseconds(300)));
    EXPECT_EQ(c->unansweredWaits(), 1u);
    EXPECT_LT(longestOf(6, &anyAnswered), kRoundTrips);
    EXPECT_FALSE(anyAnswered);
    EXPECT_EQ(c->unansweredWaits(), 1u);
    EXPECT_EQ(asked(), std::pair(3, 1)) << "the way that ran out was asked again";

    c.reset();
    wm.reset();
}

// Where nobody owns the manager selection (Fluxbox owns none), the X server itself refuses the
// request for its time at once: that is no answer of the window manager's, and it is not waited
// for that way.
TEST(X11Connection, AManagerSelectionNobodyOwnsIsNoAnswer) {
    PrivateXServer server;
    if (!server.started())
        GTEST_SKIP() << "Xvfb not available";
    std::unique_ptr<X11Connection> wm = server.connect();
    ASSERT_TRUE(wm) << "could not connect to the private X server";
    // A window manager that names its check window and lists no frame-extents request.
    nameCheckWindow(*wm);
    listSupported(*wm, {wm->atoms()._NET_RESTACK_WINDOW});
    wm->roundTrip();

    std::unique_ptr<X11Connection> c = server.connect();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->windowManagerCheckWindow());
    QThread::msleep(X11Connection::kFirstAnswerWait.count() + 50); // past the try's time
    EXPECT_FALSE(c->windowManagerAnswers());
    EXPECT_FALSE(c->waitForWindowManager());
    EXPECT_FALSE(c->windowManagerAnswers());
    EXPECT_EQ(c->unansweredWaits(), 0u);
}

// A window manager answers a barrier on the helper window of the connection that asked, by
// writing a property or sending an event there, and some window managers (Mutter) end on the
// error such a request meets when the window is gone. A connection closed right after it opened
// keeps its helper until the answers to the tries it sent have come.
TEST(X11Connection, AConnectionClosedAtOnceKeepsItsHelperUntilTheWindowManagerAnswered) {
    // (Not reset between clients: each of the connections below comes and goes on its own.)
    PrivateXServer server({QStringLiteral("-noreset")});
    if (!server.started())
        GTEST_SKIP() << "Xvfb not available";
    // The window manager, on a plain connection of its own that a second thread serves: it lists
    // the frame-extents request, owns the manager selection, and answers either after a while,
    // each answer checked for an error.
    xcb_connection_t* wm = xcb_connect(server.display().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(wm));
    const auto disconnect = qScopeGuard([wm] { xcb_disconnect(wm); });
    auto atom = [wm](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(wm, xcb_intern_atom(wm, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
    const xcb_atom_t frameRequest = atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_window_t check = xcb_generate_id(wm);
    xcb_create_window(wm, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    for (xcb_window_t on : {root, check})
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, on, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1,
                            &check);
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1,
                        &frameRequest);
    xcb_set_selection_owner(wm, check, atom("WM_S0"), XCB_CURRENT_TIME);
    const quint32 redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(wm, root, XCB_CW_EVENT_MASK, &redirect);
    const xcb_atom_t frameExtents = atom("_NET_FRAME_EXTENTS"); // (also a round trip: all of the above is in)

    std::atomic<int> answered{0}, failed{0};
    std::thread serve([&] {
        auto note = [&](xcb_void_cookie_t cookie) {
            xcb_generic_error_t* error = xcb_request_check(wm, cookie);
            ++(error ? failed : answered);
            std::free(error);
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (answered + failed < 2 && std::chrono::steady_clock::now() < deadline) {
            xcb_generic_event_t* e = xcb_poll_for_event(wm);
            if (!e) {
                pollfd p{xcb_get_file_descriptor(wm), POLLIN, 0};
                ::poll(&p, 1, 50);
                continue;
            }
            const quint8 type = e->response_type & ~0x80;
            if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t*>(e)->type == frameRequest) {
                QThread::msleep(50);
                const quint32 extents[] = {1, 1, 20, 1};
                note(xcb_change_property_checked(wm, XCB_PROP_MODE_REPLACE,
                                                 reinterpret_cast<xcb_client_message_event_t*>(e)->window,
                                                 frameExtents, XCB_ATOM_CARDINAL, 32, 4, extents));
            } else if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(e);
                QThread::msleep(50);
                const xcb_selection_notify_event_t answer = selectionAnswer(request, XCB_ATOM_NONE);
                note(xcb_send_event_checked(wm, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                                            reinterpret_cast<const char*>(&answer)));
            }
            std::free(e);
        }
    });
    X11Connection::open(server.display()).reset();
    serve.join();
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(failed, 0) << "the helper window was gone before the window manager answered on it";
}

// A window manager like KWin, on a plain connection of its own that a second thread serves: it
// lists no frame-extents request and answers the request for its manager selection's time at
// once, yet carries out a move, a raise or an activation only a while later (or, once told so,
// never). Two windows a (below) and b (on top), unframed.
class LateWindowManager {
public:
    explicit LateWindowManager(const QByteArray& display) : m_x(xcb_connect(display.constData(), nullptr)) {
        if (xcb_connection_has_error(m_x))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        m_root = screen->root;
        m_moveResize = intern("_NET_MOVERESIZE_WINDOW");
        m_restack = intern("_NET_RESTACK_WINDOW");
        m_active = intern("_NET_ACTIVE_WINDOW");
        m_stacking = intern("_NET_CLIENT_LIST_STACKING");
        const xcb_window_t check = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, check, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        for (xcb_window_t on : {m_root, check})
            setWindows(on, intern("_NET_SUPPORTING_WM_CHECK"), {check});
        const xcb_atom_t supported[] = {m_moveResize, m_restack, m_active};
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_root, intern("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 3,
                            supported);
        const xcb_atom_t wmState = intern("WM_STATE");
        for (xcb_window_t* w : {&a, &b}) {
            *w = xcb_generate_id(m_x);
            xcb_create_window(m_x, XCB_COPY_FROM_PARENT, *w, m_root, w == &a ? 10 : 300, 10, 200, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            const quint32 normal[] = {1, XCB_WINDOW_NONE};
            xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, *w, wmState, wmState, 32, 2, normal);
            xcb_map_window(m_x, *w);
        }
        setWindows(m_root, intern("_NET_CLIENT_LIST"), {a, b});
        setWindows(m_root, m_stacking, {a, b});
        xcb_set_selection_owner(m_x, check, intern("WM_S0"), XCB_CURRENT_TIME);
        const quint32 redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &redirect);
        intern("TIMESTAMP"); // (a round trip: all of the above is in)
        m_serve = std::thread([this] { serve(); });
    }
    ~LateWindowManager() {
        m_stop = true;
        if (m_serve.joinable())
            m_serve.join();
        xcb_disconnect(m_x);
    }
    bool started() const { return m_serve.joinable(); }

    xcb_window_t a = XCB_WINDOW_NONE, b = XCB_WINDOW_NONE;
    // Whether it carries out what it is asked, and how long after it answered.
    std::atomic<bool> carriesOut{true};
    static constexpr std::chrono::milliseconds kLate{80};

private:
    xcb_atom_t intern(const char* name) {
        auto* r = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    }
    void setWindows(xcb_window_t on, xcb_atom_t property, const std::vector<xcb_window_t>& windows) {
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, on, property, XCB_ATOM_WINDOW, 32, quint32(windows.size()),
                            windows.data());
    }
    void serve() {
        using Clock = std::chrono::steady_clock;
        std::vector<std::pair<Clock::time_point, xcb_client_message_event_t>> due;
        std::vector<xcb_window_t> stacking = {a, b};
        while (!m_stop) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_x)) {
                const quint8 type = e->response_type & ~0x80;
                if (type == XCB_SELECTION_REQUEST) {
                    const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(e);
                    const xcb_selection_notify_event_t answer = selectionAnswer(request, request->property);
                    xcb_send_event(m_x, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char*>(&answer));
                } else if (type == XCB_CLIENT_MESSAGE && carriesOut) {
                    due.emplace_back(Clock::now() + kLate, *reinterpret_cast<xcb_client_message_event_t*>(e));
                }
                std::free(e);
            }
            while (!due.empty() && due.front().first <= Clock::now()) {
                const xcb_client_message_event_t m = due.front().second;
                due.erase(due.begin());
                const quint32* d = m.data.data32;
                if (m.type == m_moveResize) {
                    const quint32 values[] = {d[1], d[2], d[3], d[4]};
                    xcb_configure_window(m_x, m.window,
                                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                             | XCB_CONFIG_WINDOW_HEIGHT,
                                         values);
                } else if (m.type == m_restack) {
                    const quint32 above[] = {XCB_STACK_MODE_ABOVE};
                    xcb_configure_window(m_x, m.window, XCB_CONFIG_WINDOW_STACK_MODE, above);
                    std::erase(stacking, m.window);
                    stacking.push_back(m.window);
                    setWindows(m_root, m_stacking, stacking);
                } else if (m.type == m_active) {
                    setWindows(m_root, m_active, {m.window});
                }
            }
            xcb_flush(m_x);
            pollfd p{xcb_get_file_descriptor(m_x), POLLIN, 0};
            ::poll(&p, 1, 5);
        }
    }

    xcb_connection_t* m_x;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_moveResize = XCB_ATOM_NONE, m_restack = XCB_ATOM_NONE, m_active = XCB_ATOM_NONE,
               m_stacking = XCB_ATOM_NONE;
    std::atomic<bool> m_stop{false};
    std::thread m_serve;
};

// A read right after a move, a raise or an activation sees it, although the window manager
// answered the wait before it carried the request out. One that never carries such a request
// out holds the first wait after it for a bounded time, and no wait after that.
TEST(X11Connection, AReadAfterAnAnswerGivenBeforeTheRequestWasCarriedOutSeesIt) {
    // (Not reset between clients: each of the connections below comes and goes on its own.)
    PrivateXServer server({QStringLiteral("-noreset")});
    if (!server.started())
        GTEST_SKIP() << "Xvfb not available";
    LateWindowManager wm(server.display());
    ASSERT_TRUE(wm.started());
    std::unique_ptr<X11Connection> c = server.connect();
    ASSERT_TRUE(c);
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return c->windowManagerAnswers(); }, 2000));
    ASSERT_EQ(c->clients(true)->windows.size(), 2u); // (what a raise is judged against)

    // Each kind of request asks window `to` for something, `shown` says whether a read sees it.
    int moves = 0;
    const struct {
        const char* what;
        std::function<void(xcb_window_t)> ask;
        std::function<bool(xcb_window_t)> shown;
    } cases[] = {
        {"move",
         [&](xcb_window_t w) {
             ++moves;
             c->requestFrame(w, QRect(40 * moves, 300, 250, 120), {});
         },
         [&](xcb_window_t w) {
             return c->readWindow(w, X11Field::Frame).client == QRect(40 * moves, 300, 250, 120);
         }},
        {"raise", [&](xcb_window_t w) { c->requestRestack(w); },
         [&](xcb_window_t w) { return c->clientListStacking().back() == w; }},
        {"activation", [&](xcb_window_t w) { c->requestActivate(w); },
         [&](xcb_window_t w) { return c->activeWindow() == w; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        wm.carriesOut = true;
        for (xcb_window_t w : {wm.a, wm.b}) {
            test.ask(w);
            EXPECT_TRUE(test.shown(w)) << "the read came before the window manager carried the request out";
        }
        EXPECT_EQ(c->unansweredWaits(), 0u);

        // Now it carries none out: the first wait gives up after a while, the next ones at once.
        wm.carriesOut = false;
        QElapsedTimer t;
        t.start();
        test.ask(wm.a);
        EXPECT_TRUE(c->waitForWindowManager());
        // (Half the bound tells a wait that ran its course from one that did not wait.)
        const qint64 half = X11Connection::kLateEffectWait.count() / 2;
        EXPECT_GE(t.elapsed(), half);
        EXPECT_LT(t.elapsed(), X11Connection::kProvenAnswerWait.count());
        EXPECT_FALSE(test.shown(wm.a));
        for (int i = 0; i < 2; ++i) {
            t.restart();
            test.ask(wm.a);
            EXPECT_TRUE(c->waitForWindowManager());
            EXPECT_LT(t.elapsed(), half) << "a wait that ran out was waited for again";
        }
    }
}

// Clients framed by a window manager (a frame on the root, the client inside) listed front to
// back: by the window manager's stacking list when it keeps one, by the frames' order on the
// server when its list only repeats the mapping order (Fluxbox never updates it).
TEST(X11Connection, ClientsAreListedInTheOrderTheyAreStacked) {
    struct Case {
        const char* what;
        std::vector<int> stackingList;  // what the window manager lists, bottom to top
        std::vector<int> frames;        // the frames on the server, bottom to top
        std::vector<int> frontToBack;   // the listing's order
    };
    const Case cases[] = {
        {"a list that repeats the mapping order", {0, 1, 2}, {1, 2, 0}, {0, 2, 1}},
        {"a list of the window manager's own", {1, 0, 2}, {0, 1, 2}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateXServer server;
        if (!server.started())
            GTEST_SKIP() << "Xvfb not available";
        std::unique_ptr<X11Connection> wm = server.connect();
        ASSERT_TRUE(wm) << "could not connect to the private X server";
        xcb_connection_t* x = wm->xcb();
        std::vector<xcb_window_t> frames, clients;
        for (int i = 0; i < 3; ++i) {
            const xcb_window_t frame = xcb_generate_id(x), client = xcb_generate_id(x);
            xcb_create_window(x, XCB_COPY_FROM_PARENT, frame, wm->root(), 10 * i, 10 * i, 100, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_create_window(x, XCB_COPY_FROM_PARENT, client, frame, 0, 20, 100, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            const quint32 normal[] = {1, XCB_WINDOW_NONE};
            xcb_change_property(x, XCB_PROP_MODE_REPLACE, client, wm->atoms().WM_STATE, wm->atoms().WM_STATE, 32, 2,
                                normal);
            xcb_map_window(x, client);
            xcb_map_window(x, frame);
            frames.push_back(frame);
            clients.push_back(client);
        }
        for (int i : c.frames) {
            const quint32 above[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(x, frames[size_t(i)], XCB_CONFIG_WINDOW_STACK_MODE, above);
        }
        std::vector<xcb_window_t> listed;
        for (int i : c.stackingList)
            listed.push_back(clients[size_t(i)]);
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, wm->root(), wm->atoms()._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32,
                            quint32(clients.size()), clients.data());
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, wm->root(), wm->atoms()._NET_CLIENT_LIST_STACKING,
                            XCB_ATOM_WINDOW, 32, quint32(listed.size()), listed.data());
        wm->roundTrip();

        std::unique_ptr<X11Connection> reader = server.connect();
        ASSERT_TRUE(reader);
        std::vector<xcb_window_t> order;
        for (const X11ClientWindow& w : reader->clients(true)->windows)
            order.push_back(w.id);
        std::vector<xcb_window_t> expected;
        for (int i : c.frontToBack)
            expected.push_back(clients[size_t(i)]);
        EXPECT_EQ(order, expected);
    }
}

// Under a window manager that restacks a moment after it is asked (and is never waited for),
// the windows just raised are listed on top for a while. One that goes away meanwhile takes no
// place there: a new window given its id is listed where its frame is.
TEST(X11Connection, ARaisedWindowThatWentAwayIsNotListedOnTop) {
    PrivateXServer server;
    if (!server.started())
        GTEST_SKIP() << "Xvfb not available";
    std::unique_ptr<X11Connection> wm = server.connect();
    ASSERT_TRUE(wm) << "could not connect to the private X server";
    xcb_connection_t* x = wm->xcb();
    const xcb_window_t check = nameCheckWindow(*wm);
    const QByteArray name = "Fluxbox";
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, check, wm->atoms()._NET_WM_NAME, wm->atoms().UTF8_STRING, 8,
                        quint32(name.size()), name.constData());
    listSupported(*wm, {wm->atoms()._NET_RESTACK_WINDOW});
    // A client in a frame of its own, the frame on top of those before.
    std::vector<xcb_window_t> clients(2);
    auto frame = [&](xcb_window_t client) {
        const xcb_window_t f = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, f, wm->root(), 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, client, f, 0, 20, 100, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const quint32 normal[] = {1, XCB_WINDOW_NONE};
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, client, wm->atoms().WM_STATE, wm->atoms().WM_STATE, 32, 2, normal);
        xcb_map_window(x, client);
        xcb_map_window(x, f);
        return f;
    };
    auto list = [&](const std::vector<xcb_window_t>& ids) {
        for (xcb_atom_t property : {wm->atoms()._NET_CLIENT_LIST, wm->atoms()._NET_CLIENT_LIST_STACKING})
            xcb_change_property(x, XCB_PROP_MODE_REPLACE, wm->root(), property, XCB_ATOM_WINDOW, 32,
                                quint32(ids.size()), ids.data());
        wm->roundTrip();
    };
    for (xcb_window_t& client : clients)
        client = xcb_generate_id(x);
    const xcb_window_t lowFrame = frame(clients[0]);
    frame(clients[1]);
    list(clients);

    std::unique_ptr<X11Connection> reader = server.connect();
    ASSERT_TRUE(reader);
    auto frontToBack = [&] {
        std::vector<xcb_window_t> order;
        for (const X11ClientWindow& w : reader->clients(true)->windows)
            order.push_back(w.id);
        return order;
    };
    ASSERT_EQ(frontToBack(), (std::vector{clients[1], clients[0]}));
    reader->requestRestack(clients[0]);
    EXPECT_EQ(frontToBack(), (std::vector{clients[0], clients[1]})) << "the raise is listed before it is carried out";

    // The raised window goes away, and its id comes back for a window framed below the other.
    xcb_destroy_window(x, lowFrame);
    list({clients[1]});
    const quint32 bottom[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(x, frame(clients[0]), XCB_CONFIG_WINDOW_STACK_MODE, bottom);
    list(clients);
    EXPECT_EQ(frontToBack(), (std::vector{clients[1], clients[0]}));
}

// A raise leaves no attention mark that the window did not carry before, whether a wait follows
// it at once or the event loop turns first (window managers such as icewm mark a window a pager
// raises without focusing it); a mark the window carried before stays.
TEST(X11Connection, RaisingLeavesNoAttentionMarkOfItsOwn) {
    ZENSPAN_REQUIRE_X11();
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it shows no attention mark in _NET_WM_STATE");
    X11Connection* c = XtermHarness::connection();
    XtermHarness xterms;
    // The one that asks for attention first: window managers refuse the mark on the focused one.
    auto* asked = xterms.start(XtermHarness::uniqueTitle("mark-asked"), "30x5+800+800");
    auto* a = xterms.start(XtermHarness::uniqueTitle("mark-a"), "30x5+700+700");
    auto* b = xterms.start(XtermHarness::uniqueTitle("mark-b"), "30x5+750+750");
    ASSERT_TRUE(a && b && asked);
    const xcb_atom_t mark = c->atoms()._NET_WM_STATE_DEMANDS_ATTENTION;
    c->requestState(asked->window, 1, mark);
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        const X11ClientWindow* w = c->clients(true)->find(asked->window);
        return w && w->hasState(mark);
    }));
    // Another client reads what the window manager left, after it has handled everything.
    auto other = X11Connection::open();
    ASSERT_TRUE(other);
    auto marked = [&](xcb_window_t w) {
        other->waitForWindowManager();
        return other->readWindow(w, X11Field::NetWmState).hasState(mark);
    };

    // Raised, then waited for at once.
    c->requestRestack(a->window);
    c->requestRestack(asked->window);
    c->waitForWindowManager();
    EXPECT_FALSE(marked(a->window));
    // (Xfwm focuses a window that is raised, and so takes its mark away itself.)
    EXPECT_TRUE(marked(asked->window) || c->activeWindow() == asked->window);

    // Raised, then the event loop turns without a wait of ours.
    c->requestRestack(b->window);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(marked(b->window));
}
